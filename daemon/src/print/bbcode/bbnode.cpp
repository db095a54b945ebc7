#include "print/bbcode/bbnode.h"

namespace bbcpp {

BBNode::BBNode(NodeType nodeType, const std::string &name)
    : name_(name),
      nodeType_(nodeType)
{}

BBNode::~BBNode() = default;

void BBNode::addChild(const BBNodePtr &node)
{
    if (!node)
        return;
    node->parent_ = weak_from_this();
    children_.push_back(node);
}

std::string BBNode::nodeTypeToString(int nodeType)
{
    switch (nodeType) {
    case Document:
        return "Document";
    case Element:
        return "Element";
    case Text:
        return "Text";
    default:
        return "Unknown";
    }
}

} // namespace bbcpp
