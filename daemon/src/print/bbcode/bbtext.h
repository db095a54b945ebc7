#ifndef BBTEXT_H
#define BBTEXT_H

#include "print/bbcode/bbnode.h"

namespace bbcpp {

// A run of text between tags. The text is the node's name.
class BBText : public BBNode
{
public:
    explicit BBText(const std::string &text);
    ~BBText() override;

    virtual std::string text() const { return name_; }
    void append(const std::string &text) { name_ += text; }
};

} // namespace bbcpp

#endif // BBTEXT_H
