/*
 * Parses markup with libxml2 into a tree and answers the reads and edits that scripts and page
 * code make on it. parse() always passes through ensureStructure(), so later methods can count on
 * html, head and body nodes. Searches and text extraction run over walkTree(), which needs no
 * recursion, and tag and attribute names are compared in lower case. Nodes are handed out as raw
 * pointers owned by the document: children that setText() detaches are kept in removed_ until the
 * destructor, so pointers to them stay valid.
 */
#include "platform/web/HtmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

#include "platform/web/DomWalk.h"

namespace web {
namespace {

// A cast, not a copy: the string behind it must outlive the libxml call, which is why callers hold
// their lowered keys in locals.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

bool named(const Node* n, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && n->name &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Looks at direct children only, and the parent must not be null.
Node* childNamed(Node* parent, const char* name) {
    for (Node* c = parent->children; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

// ASCII white space only. A non-breaking space is a multi-byte sequence in UTF-8, so it is kept as
// text and never collapsed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 characters pass through intact.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Builds innerText: text runs with white space collapsed, and the line breaks
// blocks ask for merged so that two blocks in a row give one break, not two.
class TextBuilder {
public:
    void text(std::string_view s, bool preformatted) {
        for (char c : s) {
            if (!preformatted && isSpace(c)) {
                // A run of white space is only remembered, and written as one space when a visible
                // character follows. So "a  \n b" becomes "a b", and trailing space vanishes.
                space_ = true;
                continue;
            }
            if (preformatted && c == '\n') {
                flush();
                out_ += '\n';
                space_ = false;
                continue;
            }
            flush();
            // No space is written at the start of the text or of a line.
            if (space_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
            space_ = false;
            out_ += c;
        }
    }
    void lineBreak() {
        // Breaks owed by an earlier block come first, then the explicit one.
        flush();
        out_ += '\n';
        space_ = false;
    }
    void blockBreak(int lines) {
        // The larger request wins instead of adding up: the end of a div and the start of the next
        // ask for one line each and get one.
        pending_ = std::max(pending_, lines);
        space_ = false;
    }
    // Breaks still pending are dropped, so a closing block adds no newline at the end. The builder
    // is spent afterwards.
    std::string take() { return std::move(out_); }

private:
    void flush() {
        // Breaks asked for before the first text are discarded, so the result does not open with
        // blank lines.
        if (pending_ > 0 && !out_.empty()) {
            // Newlines already at the end count towards the request: after "a" and a br, a div
            // asking for one line adds none.
            int have = 0;
            for (auto it = out_.rbegin(); it != out_.rend() && *it == '\n'; ++it) ++have;
            for (int i = have; i < pending_; ++i) out_ += '\n';
            space_ = false;
        }
        pending_ = 0;
    }
    std::string out_;
    int pending_ = 0;
    bool space_ = false;
};

}  // namespace

// Expects a lower-case name, as tagName() gives it.
bool isBlockTag(std::string_view tag) {
    static const char* const kBlocks[] = {
        "address", "article", "aside", "blockquote", "body",  "caption",  "center",     "dd",     "details",
        "dialog",  "dir",     "div",   "dl",         "dt",    "fieldset", "figcaption", "figure", "footer",
        "form",    "h1",      "h2",    "h3",         "h4",    "h5",       "h6",         "header", "hr",
        "html",    "li",      "main",  "menu",       "nav",   "ol",       "p",          "pre",    "section",
        "summary", "table",   "tr",    "ul",         "legend"};
    for (const char* b : kBlocks)
        if (tag == b) return true;
    return false;
}

bool isUnrenderedTag(std::string_view tag) {
    return tag == "script" || tag == "style" || tag == "head" || tag == "title" || tag == "noscript" ||
           tag == "template" || tag == "iframe" || tag == "object" || tag == "meta" || tag == "link";
}

bool isHiddenElement(const Node* n) {
    if (!HtmlDocument::isElement(n)) return false;
    // Presence alone hides, whatever the value: hidden="" and hidden="false" both count.
    if (HtmlDocument::attribute(n, "hidden")) return true;
    auto style = HtmlDocument::attribute(n, "style");
    if (!style) return false;
    // Spaces and case are removed first, so "Display : None" is matched as "display:none".
    std::string compact;
    for (char c : *style)
        if (!isSpace(c)) compact += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return compact.find("display:none") != std::string::npos;
}

std::unique_ptr<HtmlDocument> HtmlDocument::parse(std::string_view markup) {
    xmlInitParser();
    std::unique_ptr<HtmlDocument> doc(new HtmlDocument);
    // Markup past kMaxMarkup is cut off, not refused.
    size_t size = std::min(markup.size(), kMaxMarkup);
    if (size > 0) {
        // Recovery mode builds a tree from malformed markup, and NONET keeps the parser off the
        // network.
        doc->doc_ = htmlReadMemory(markup.data(), static_cast<int>(size), nullptr, "UTF-8",
                                   HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    }
    // Covers both empty markup, which is not parsed at all, and a parse that gave no document.
    if (!doc->doc_) doc->doc_ = htmlNewDocNoDtD(nullptr, nullptr);
    doc->ensureStructure();
    return doc;
}

HtmlDocument::~HtmlDocument() {
    // Detached nodes go first: they may use strings from the document's dictionary, which
    // xmlFreeDoc releases.
    for (Node* n : removed_) xmlFreeNode(n);
    if (doc_) xmlFreeDoc(doc_);
}

void HtmlDocument::ensureStructure() {
    Node* root = xmlDocGetRootElement(doc_);
    if (!named(root, "html")) {
        Node* html = xmlNewDocNode(doc_, nullptr, X("html"), nullptr);
        xmlDocSetRootElement(doc_, html);  // unlinks the old root
        // A root other than html is moved into a new body, so its content is kept. With no root at
        // all, the steps below add an empty head and body.
        if (root) {
            Node* body = xmlNewDocNode(doc_, nullptr, X("body"), nullptr);
            xmlAddChild(html, body);
            xmlAddChild(body, root);
        }
        root = html;
    }
    html_ = root;
    head_ = childNamed(html_, "head");
    if (!head_) {
        head_ = xmlNewDocNode(doc_, nullptr, X("head"), nullptr);
        // The head goes before whatever html already holds, to keep the usual head, body order.
        if (html_->children)
            xmlAddPrevSibling(html_->children, head_);
        else
            xmlAddChild(html_, head_);
    }
    body_ = childNamed(html_, "body");
    if (!body_) {
        body_ = xmlNewDocNode(doc_, nullptr, X("body"), nullptr);
        xmlAddChild(html_, body_);
    }
}

bool HtmlDocument::isElement(const Node* node) { return node && node->type == XML_ELEMENT_NODE; }

std::string HtmlDocument::tagName(const Node* node) {
    if (!isElement(node) || !node->name) return {};
    return lower(reinterpret_cast<const char*>(node->name));
}

std::string HtmlDocument::title() const {
    auto titles = elementsByTagName(html_, "title");
    if (titles.empty()) return {};
    std::string raw = textContent(titles.front());
    std::string out;
    bool space = false;
    for (char c : raw) {
        if (isSpace(c)) {
            // White space counts only after some text and is written only before more, so "  My \n
            // page " reads as "My page".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

void HtmlDocument::setTitle(std::string_view title) {
    auto titles = elementsByTagName(html_, "title");
    Node* node = titles.empty() ? nullptr : titles.front();
    // Without a title anywhere under html, one is made in the head, so a following title() finds
    // it there.
    if (!node) {
        node = xmlNewDocNode(doc_, nullptr, X("title"), nullptr);
        xmlAddChild(head_, node);
    }
    setText(node, title);
}

Node* HtmlDocument::elementById(std::string_view id) const {
    Node* found = nullptr;
    walkTree(html_, [&](Node* n) {
        // walkTree() cannot be stopped, so once a match is found the remaining nodes are only
        // stepped over. The first in document order wins, compared with case.
        if (found) return false;
        if (isElement(n)) {
            auto value = attribute(n, "id");
            if (value && *value == id) {
                found = n;
                return false;
            }
        }
        return true;
    });
    return found;
}

std::vector<Node*> HtmlDocument::elementsByTagName(Node* scope, std::string_view tag) const {
    std::vector<Node*> out;
    if (!scope) return out;
    std::string want = lower(tag);
    bool all = want == "*";
    walkTree(scope, [&](Node* n) {
        // The scope itself is left out, and "*" takes every element below it. Results are in
        // document order.
        if (n != scope && isElement(n) && (all || tagName(n) == want)) out.push_back(n);
        return true;
    });
    return out;
}

std::string HtmlDocument::innerText(Node* node) {
    TextBuilder b;
    int preDepth = 0;
    walkTree(
        node,
        [&](Node* n) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                // Text inside a pre keeps its spaces and line breaks.
                if (n != node && n->content) b.text(reinterpret_cast<const char*>(n->content), preDepth > 0);
                return false;
            }
            if (!isElement(n)) return false;
            std::string tag = tagName(n);
            // Not applied to the starting node, so asking a hidden element or a script for its own
            // text still gives it.
            if (n != node && (isUnrenderedTag(tag) || isHiddenElement(n))) return false;
            if (tag == "br") {
                b.lineBreak();
                return false;
            }
            if (tag == "pre") ++preDepth;
            // A paragraph asks for two newlines, a blank line between, other blocks for one: two p
            // elements holding a and b give "a\n\nb", two divs "a\nb".
            if (n != node && isBlockTag(tag)) b.blockBreak(tag == "p" ? 2 : 1);
            // Keeps neighbouring cells apart: cells a and b in a row read "a b". As collapsible
            // space it adds nothing at a line start.
            if (n != node && (tag == "td" || tag == "th")) b.text(" ", false);
            return true;
        },
        [&](Node* n) {
            if (n == node || !isElement(n)) return;
            std::string tag = tagName(n);
            if (tag == "pre") --preDepth;
            if (isBlockTag(tag)) b.blockBreak(tag == "p" ? 2 : 1);
        });
    return b.take();
}

std::string HtmlDocument::textContent(Node* node) {
    std::string out;
    walkTree(node, [&](Node* n) {
        // Takes text as it stands, hidden elements and script source included, which is what
        // scripts() relies on.
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
            out += reinterpret_cast<const char*>(n->content);
        return true;
    });
    return out;
}

void HtmlDocument::setText(Node* node, std::string_view text) {
    if (!node) return;
    while (Node* child = node->children) {
        // Unlinking moves node->children on to the next child, which ends the loop. The child is
        // kept, not freed, because script objects, head_ or body_ may still point into it.
        xmlUnlinkNode(child);
        removed_.push_back(child);
    }
    if (node->type != XML_ELEMENT_NODE) {
        xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
        return;
    }
    if (text.empty()) return;
    // Makes a plain text node, so "<b>" in the text stays literal and is not parsed as markup.
    Node* t = xmlNewDocTextLen(doc_, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    xmlAddChild(node, t);
}

std::optional<std::string> HtmlDocument::attribute(const Node* node, std::string_view name) {
    if (!isElement(node)) return std::nullopt;
    std::string key = lower(name);
    xmlChar* value = xmlGetProp(node, X(key.c_str()));
    if (!value) {
        // A present attribute with no value ("<p hidden>") reads as "".
        if (xmlHasProp(node, X(key.c_str()))) return std::string();
        return std::nullopt;
    }
    // libxml returns its own copy, which has to be freed with xmlFree once taken over.
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

void HtmlDocument::setAttribute(Node* node, std::string_view name, std::string_view value) {
    if (!isElement(node) || name.empty()) return;
    std::string key = lower(name);
    std::string text(value);
    xmlSetProp(node, X(key.c_str()), X(text.c_str()));
}

void HtmlDocument::removeAttribute(Node* node, std::string_view name) {
    if (!isElement(node)) return;
    std::string key = lower(name);
    // xmlRemoveProp unlinks and frees the attribute. A missing one is no error.
    if (xmlAttrPtr attr = xmlHasProp(node, X(key.c_str()))) xmlRemoveProp(attr);
}

std::vector<HtmlDocument::Script> HtmlDocument::scripts() const {
    std::vector<Script> out;
    for (Node* n : elementsByTagName(html_, "script")) {
        auto type = attribute(n, "type");
        if (type) {
            std::string t = lower(*type);
            // A missing or empty type means JavaScript. The match is exact after lowering:
            // "Text/JavaScript" is taken, "application/json" and "module" are passed over.
            if (!t.empty() && t != "text/javascript" && t != "application/javascript") continue;
        }
        // Both the inline text and the optional src are handed on, in document order, and the
        // caller chooses between them.
        out.push_back({textContent(n), attribute(n, "src")});
    }
    return out;
}

}  // namespace web
