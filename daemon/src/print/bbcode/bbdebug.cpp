/*
 * Debug views of a markup tree. printTree() writes the root's name and hands each child to
 * printNode(), which recurses one level deeper per generation; rawText() walks the same tree in
 * the same order but keeps only text.
 */
#include "print/bbcode/bbdebug.h"

#include "print/bbcode/bbelement.h"

namespace bbcpp {

namespace {
const char *elementTypeName(BBElement::ElementType type)
{
    switch (type) {
    case BBElement::Opening:
        return "Opening";
    case BBElement::Valued:
        return "Valued";
    case BBElement::Parameters:
        return "Parameters";
    case BBElement::Closing:
        return "Closing";
    }
    return "Unknown";
}

// Depth 0 is a child of the root. For "[b]hi" the output is `|-- [Opening] b`, then `|   |--
// [Text] "hi"`, since the text hangs below the tag.
void printNode(const BBNodePtr &node, int depth, std::ostream &out)
{
    for (int i = 0; i < depth; ++i)
        out << "|   ";
    out << "|-- ";
    if (node->getNodeType() == BBNode::Element) {
        const auto element = BBNode::downCast<BBElement>(node);
        out << '[' << elementTypeName(element->getElementType()) << "] " << element->getNodeName();
        for (const auto &[key, value] : element->getParameters())
            out << ' ' << key << '=' << value;
    } else {
        out << '[' << BBNode::nodeTypeToString(node->getNodeType()) << "] \"" << node->getNodeName()
            << '"';
    }
    out << '\n';
    for (const BBNodePtr &child : node->getChildren())
        printNode(child, depth + 1, out);
}
} // namespace

std::string rawText(const BBNode &node)
{
    std::string text;
    for (const BBNodePtr &child : node.getChildren()) {
        // A text node keeps its text as its name; element names are passed over, but their
        // children are still visited.
        if (child->getNodeType() == BBNode::Text)
            text += child->getNodeName();
        text += rawText(*child);
    }
    return text;
}

void printTree(const BBNode &node, std::ostream &out)
{
    out << node.getNodeName() << '\n';
    for (const BBNodePtr &child : node.getChildren())
        printNode(child, 0, out);
}

} // namespace bbcpp
