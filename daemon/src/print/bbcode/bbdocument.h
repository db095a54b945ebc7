#ifndef BBDOCUMENT_H
#define BBDOCUMENT_H

#include <stack>
#include <string>

#include "print/bbcode/bbelement.h"
#include "print/bbcode/bbnode.h"

namespace bbcpp {

// The root of a markup tree. read() turns a text into nodes: tags in square brackets become
// elements, everything else (a malformed tag included) text. Reading never fails.
//
// The nodes are appended so that a pre-order walk of the tree meets them in the order of the
// input; closing tags are not matched against the open ones.
class BBDocument : public BBNode
{
public:
    // The most elements open at once; an opening tag beyond them is read as text, so that the
    // tree stays shallow however the tags nest.
    static constexpr std::size_t MAX_OPEN_ELEMENTS = 64;

    BBDocument();
    ~BBDocument() override;

    static BBDocumentPtr create() { return std::make_shared<BBDocument>(); }

    // Reads the whole text (8-bit, UTF-8 from the callers) and appends its nodes. Called once.
    void read(const std::string &text);

private:
    // A parameter list read from the text, and where reading it stopped.
    struct ParamsRead
    {
        std::size_t stop = 0;
        ParameterMap params;
    };

    // Reads the tag at the "[" at start; returns where reading goes on (always after start).
    std::size_t readTag(const std::string &text, std::size_t start);
    // The end of a tag whose parameters were read: "]", " /]", a space, or the end of the text.
    std::size_t finishTag(const std::string &text, std::size_t start, const std::string &name,
                          const ParamsRead &read);
    static ParamsRead readParams(const std::string &text, std::size_t pos);

    // Whether count more elements may be opened.
    bool canOpen(std::size_t count) const { return stack_.size() + count <= MAX_OPEN_ELEMENTS; }
    BBNodePtr current();
    void addText(const std::string &text);
    void addOpening(const std::string &name);
    void addParameters(const std::string &name, const ParameterMap &params);
    void addClosing(const std::string &name);

    std::stack<BBNodePtr> stack_;
};

} // namespace bbcpp

#endif // BBDOCUMENT_H
