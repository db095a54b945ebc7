/*
 * Turns bracketed markup into a tree in one forward pass. read() cuts the input at "[", gives tags
 * to readTag() and the stretches between them to addText(). readTag() reads the name and chooses
 * by the character after it; tags with parameters go through readParams() and then finishTag().
 * New nodes are appended below current(), the top of stack_, which holds the elements still open.
 * The helpers that read return the position where reading goes on, so each step starts where the
 * last one stopped.
 */
#include "print/bbcode/bbdocument.h"

#include "print/bbcode/bbtext.h"

namespace bbcpp {

namespace {
bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Quotes, "=", brackets and spaces are not value characters, so [a b="c"] does not parse as a tag
// and ends up as text.
bool isValueChar(char c)
{
    if (isNameChar(c))
        return true;
    switch (c) {
    case '#':
    case '$':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '?':
        return true;
    default:
        return false;
    }
}

// Compares directly, because std::isspace() depends on the locale and is undefined for negative
// char values, which UTF-8 bytes can be.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skipSpaces(const std::string &text, std::size_t pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos;
}

std::size_t skipName(const std::string &text, std::size_t pos)
{
    while (pos < text.size() && isNameChar(text[pos]))
        ++pos;
    return pos;
}

// pos may equal the size of the text: compare() then sees an empty rest and the answer is false. A
// larger pos would throw std::out_of_range.
bool followsAt(const std::string &text, std::size_t pos, const char *what)
{
    return text.compare(pos, std::char_traits<char>::length(what), what) == 0;
}
} // namespace

BBDocument::BBDocument()
    : BBNode(Document, "#document")
{}

// stack_ is destroyed before ~BBNode() runs, so elements left open have lost that second owner by
// then and its use_count() test can take them apart without recursion.
BBDocument::~BBDocument() = default;

void BBDocument::read(const std::string &text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '[') {
            pos = readTag(text, pos);
            continue;
        }
        std::size_t next = text.find('[', pos);
        if (next == std::string::npos)
            next = text.size();
        addText(text.substr(pos, next - pos));
        pos = next;
    }
}

std::size_t BBDocument::readTag(const std::string &text, std::size_t start)
{
    const bool closing = start + 1 < text.size() && text[start + 1] == '/';
    const std::size_t nameStart = closing ? start + 2 : start + 1;
    const std::size_t nameEnd = skipName(text, nameStart);
    if (nameEnd == nameStart || nameEnd >= text.size()) {
        // Not a tag: the bracket is text, and so is the name that follows (a "/" is dropped).
        addText("[");
        return nameStart;
    }

    const std::string name = text.substr(nameStart, nameEnd - nameStart);
    switch (text[nameEnd]) {
    case ']':
        if (closing)
            addClosing(name);
        else if (canOpen(1))
            addOpening(name);
        else
            addText(text.substr(start, nameEnd + 1 - start));
        return nameEnd + 1;
    case '=': {
        // [name=value]: the name is the first parameter's key.
        const ParamsRead read = readParams(text, nameStart);
        if (read.params.empty()) {
            addText(text.substr(start, read.stop - start));
            return read.stop;
        }
        return finishTag(text, start, name, read);
    }
    // "[br /]" lands here: the name ends at 3, readParams() skips the space, finds no key and
    // stops at 4, where "/]" follows. The tag is opened and closed at once, and reading goes on at
    // 6.
    case ' ': {
        const ParamsRead read = readParams(text, nameEnd);
        if (!read.params.empty())
            return finishTag(text, start, name, read);
        if (followsAt(text, read.stop, "/]")) {
            if (!canOpen(1)) {
                addText(text.substr(start, read.stop + 2 - start));
                return read.stop + 2;
            }
            addOpening(name);
            addClosing(name);
            return read.stop + 2;
        }
        addText(text.substr(start, read.stop - start));
        return read.stop;
    }
    // Another character ends the attempt: for "[a*b]" the text "[a" is added and reading goes on
    // at "*".
    default:
        addText(text.substr(start, nameEnd - start));
        return nameEnd;
    }
}

std::size_t BBDocument::finishTag(const std::string &text, std::size_t start,
                                  const std::string &name, const ParamsRead &read)
{
    // Reached when the input ends after a complete parameter and a space, as in "[a b=1 ";
    // readParams() keeps the parameters in that case.
    if (read.stop >= text.size()) {
        // Never closed by "]".
        addText(text.substr(start));
        return text.size();
    }
    const bool bracket = text[read.stop] == ']';
    // Stopped at a space that a "/" follows.
    const bool selfClosing = !bracket && followsAt(text, read.stop + 1, "/]");
    // In "[a b=1 /]" reading stopped at the space, index 6, so the tag ends at 6 + 3 = 9, past the
    // space, "/" and "]".
    const std::size_t end = selfClosing ? read.stop + 3 : read.stop + 1;
    // A tag with parameters pushes two elements, the opening and its parameters. With 63 open it
    // becomes text, while a plain tag would still fit.
    if (!canOpen(2)) {
        addText(text.substr(start, end - start));
        return end;
    }
    addOpening(name);
    addParameters(name, read.params);
    if (selfClosing)
        addClosing(name);
    else if (!bracket)
        addText(" ");
    return end;
}

// Reads key=value pairs from pos on. On success stop is at "]", at a space followed by "/", or at
// the end of the text; on failure params is empty, even if earlier pairs were read, and stop is
// where parsing broke off. Callers tell the two apart by params.empty().
BBDocument::ParamsRead BBDocument::readParams(const std::string &text, std::size_t pos)
{
    ParamsRead result;
    const auto fail = [&result](std::size_t stop) {
        result.params.clear();
        result.stop = stop;
        return result;
    };
    for (;;) {
        if (pos >= text.size()) {
            result.stop = text.size();
            return result;
        }
        pos = skipSpaces(text, pos);
        const std::size_t keyStart = pos;
        pos = skipName(text, pos);
        if (pos == keyStart || pos >= text.size() || text[pos] != '=')
            return fail(pos);
        const std::string key = text.substr(keyStart, pos - keyStart);

        pos = skipSpaces(text, pos + 1);
        if (pos >= text.size())
            return fail(text.size());
        const std::size_t valueStart = pos;
        while (pos < text.size() && isValueChar(text[pos]))
            ++pos;
        // A value must be followed by a space or "]"; one that runs to the end of the text fails
        // too.
        if (pos == valueStart || pos >= text.size() || (text[pos] != ' ' && text[pos] != ']'))
            return fail(pos);
        // The first occurrence of a key wins.
        result.params.emplace(key, text.substr(valueStart, pos - valueStart));

        if (text[pos] == ']') {
            result.stop = pos;
            return result;
        }
        const std::size_t next = pos + 1;
        if (next < text.size() && text[next] == '/') {
            result.stop = pos;
            return result;
        }
        // A single space before "]" is accepted, and stop moves onto the bracket so that
        // finishTag() sees a normal end.
        if (next < text.size() && text[next] == ']') {
            result.stop = next;
            return result;
        }
        pos = next < text.size() && text[next] == ' ' ? next + 1 : next;
    }
}

// The document stands in for an empty stack and is not pushed itself, which would make it own
// itself. shared_from_this() needs the document to be held by a shared pointer, as create() does.
BBNodePtr BBDocument::current()
{
    if (stack_.empty())
        return shared_from_this();
    return stack_.top();
}

// Extends a text node that is already last, so pieces of a rejected tag join up: "a[*]" arrives as
// "a", "[" and "*]" but gives one node.
void BBDocument::addText(const std::string &text)
{
    const BBNodePtr node = current();
    const BBNodeList &children = node->getChildren();
    if (!children.empty() && children.back()->getNodeType() == Text) {
        downCast<BBText>(children.back())->append(text);
        return;
    }
    node->addChild(std::make_shared<BBText>(text));
}

void BBDocument::addOpening(const std::string &name)
{
    const auto element = std::make_shared<BBElement>(name, BBElement::Opening);
    current()->addChild(element);
    stack_.push(element);
}

void BBDocument::addParameters(const std::string &name, const ParameterMap &params)
{
    const auto element = std::make_shared<BBElement>(name, BBElement::Parameters, params);
    current()->addChild(element);
    stack_.push(element);
}

// The closing node becomes the last child of the element it ends, so it must be added before the
// pop. With nothing open it goes below the document.
void BBDocument::addClosing(const std::string &name)
{
    current()->addChild(std::make_shared<BBElement>(name, BBElement::Closing));
    if (!stack_.empty())
        stack_.pop();
}

} // namespace bbcpp
