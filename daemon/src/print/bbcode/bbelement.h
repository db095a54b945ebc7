#ifndef BBELEMENT_H
#define BBELEMENT_H

#include <map>
#include <string>

#include "print/bbcode/bbnode.h"

namespace bbcpp {

// Parameters of a tag, key to value, ordered by the bytes of the keys.
using ParameterMap = std::map<std::string, std::string>;

// A tag: an opening tag, a closing tag, or the parameters of the opening tag before it.
class BBElement : public BBNode
{
public:
    enum ElementType {
        Opening = 0,
        // Never produced by the reader.
        Valued = 1,
        Parameters = 2,
        Closing = 3,
    };

    BBElement(const std::string &name, ElementType elementType,
              const ParameterMap &parameters = ParameterMap());
    ~BBElement() override;

    ElementType getElementType() const { return elementType_; }
    const ParameterMap &getParameters() const { return parameters_; }

private:
    ElementType elementType_;
    ParameterMap parameters_;
};

} // namespace bbcpp

#endif // BBELEMENT_H
