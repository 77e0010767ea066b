// DomWalk: walking a page's element tree without recursion (a page may nest
// elements as deeply as its markup likes), and the element classes the text
// extraction and the page layout agree on. Main thread only, like the documents.
#pragma once

#include <libxml/tree.h>

#include <string_view>

#include "platform/web/HtmlDocument.h"

namespace web {

// Elements that start and end a line of their own.
bool isBlockTag(std::string_view tag);
// Elements whose content is never shown (scripts, styles, the head).
bool isUnrenderedTag(std::string_view tag);
// An element hidden by its "hidden" attribute or an inline "display:none".
bool isHiddenElement(const Node* node);

// Visits `root` and its subtree in document order. `enter(node)` returns whether to
// go into the node's children; `leave(node)` runs after them (also for a node
// whose children were skipped).
template <typename Enter, typename Leave>
void walkTree(Node* root, Enter enter, Leave leave) {
    if (!root) return;
    Node* n = root;
    while (true) {
        if (enter(n) && n->children) {
            n = n->children;
            continue;
        }
        while (true) {
            leave(n);
            if (n == root) return;
            if (n->next) {
                n = n->next;
                break;
            }
            n = n->parent;
            if (!n) return;
        }
    }
}

template <typename Enter>
void walkTree(Node* root, Enter enter) {
    walkTree(root, enter, [](Node*) {});
}

}  // namespace web
