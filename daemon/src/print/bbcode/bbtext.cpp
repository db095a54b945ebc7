/*
 * Builds a text node, whose text is stored as BBNode's name.
 */
#include "print/bbcode/bbtext.h"

namespace bbcpp {

BBText::BBText(const std::string &text)
    : BBNode(Text, text)
{}

BBText::~BBText() = default;

} // namespace bbcpp
