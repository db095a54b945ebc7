#ifndef BBNODE_H
#define BBNODE_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bbcpp {

class BBNode;
class BBText;
class BBElement;
class BBDocument;

using BBNodePtr = std::shared_ptr<BBNode>;
using BBTextPtr = std::shared_ptr<BBText>;
using BBElementPtr = std::shared_ptr<BBElement>;
using BBDocumentPtr = std::shared_ptr<BBDocument>;
using BBNodeList = std::vector<BBNodePtr>;

// A node of a markup tree: the document, an element (a tag) or a run of text. Nodes are held
// through shared pointers; a node refers to its parent without owning it and owns its children.
class BBNode : public std::enable_shared_from_this<BBNode>
{
public:
    enum NodeType {
        Document = 0,
        Element = 1,
        Text = 2,
    };

    BBNode(NodeType nodeType, const std::string &name);
    BBNode(const BBNode &) = delete;
    BBNode &operator=(const BBNode &) = delete;
    // Releases the children, and theirs, without recursion.
    virtual ~BBNode();

    // Appends the node to the children and makes this node its parent.
    virtual void addChild(const BBNodePtr &node);

    // The tag name of an element, the text of a text node, "#document" for the document.
    const std::string &getNodeName() const { return name_; }
    NodeType getNodeType() const { return nodeType_; }
    // Empty for the document and for a node that was never appended.
    BBNodePtr getParent() const { return parent_.lock(); }
    const BBNodeList &getChildren() const { return children_; }

    // The node as a text node or an element. An empty pointer and a node of another class are
    // errors of the caller: they throw std::invalid_argument.
    template<typename T>
    static std::shared_ptr<T> downCast(const BBNodePtr &node)
    {
        if (!node)
            throw std::invalid_argument("Cannot downcast BBNode, object is null");
        std::shared_ptr<T> result = std::dynamic_pointer_cast<T>(node);
        if (!result)
            throw std::invalid_argument("Cannot downcast, object is not correct type");
        return result;
    }

    // "Document", "Element", "Text"; "Unknown" for any other value.
    static std::string nodeTypeToString(int nodeType);

protected:
    std::string name_;

private:
    NodeType nodeType_;
    std::weak_ptr<BBNode> parent_;
    BBNodeList children_;
};

} // namespace bbcpp

#endif // BBNODE_H
