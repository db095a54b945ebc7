/*
 * Builds a tag node: the name goes to BBNode, the kind and parameters are kept here.
 */
#include "print/bbcode/bbelement.h"

namespace bbcpp {

BBElement::BBElement(const std::string &name, ElementType elementType,
                     const ParameterMap &parameters)
    : BBNode(Element, name),
      elementType_(elementType),
      parameters_(parameters)
{}

BBElement::~BBElement() = default;

} // namespace bbcpp
