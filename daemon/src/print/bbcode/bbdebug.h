#ifndef BBDEBUG_H
#define BBDEBUG_H

#include <iostream>
#include <string>

#include "print/bbcode/bbnode.h"

namespace bbcpp {

// Aids for looking at a markup tree; the program itself does not call them.

// The text of every text node under the node, in reading order, without the tags.
std::string rawText(const BBNode &node);

// One line per node: "#document" (or the node's name) first, then each node below it, indented
// by "|   " per level of depth and "|-- ".
void printTree(const BBNode &node, std::ostream &out = std::cout);

} // namespace bbcpp

#endif // BBDEBUG_H
