#include "print/bbcode/bbnode.h"

namespace bbcpp {

BBNode::BBNode(NodeType nodeType, const std::string &name)
    : name_(name),
      nodeType_(nodeType)
{}

BBNode::~BBNode()
{
    // Released without recursion, however deep the tree: a child no one else holds gives its
    // own children to the list before it goes.
    BBNodeList pending = std::move(children_);
    while (!pending.empty()) {
        BBNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (node && node.use_count() == 1) {
            for (BBNodePtr &child : node->children_)
                pending.push_back(std::move(child));
            node->children_.clear();
        }
    }
}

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
