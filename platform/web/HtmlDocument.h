// HtmlDocument: a web page's element tree, parsed by libxml2's HTML parser (which
// recovers from any markup), with the reads and writes the page's scripts and the
// web view need: the title, an element's text as a reader sees it (innerText),
// look-ups by id and tag, attributes, and replacing an element's text.
//
//   auto doc = web::HtmlDocument::parse("<title>通知</title><p id=a>hi</p>");
//   doc->title();                                   // "通知"
//   doc->innerText(doc->elementById("a"));          // "hi"
//
// Every document has <html>, <head> and <body>, made when the markup has none.
// Nodes taken out of the tree are kept until the document goes, so a script object
// that still points at one never points at freed memory.
//
// Owned by its page (WebPage); main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace web {

using Node = _xmlNode;

class HtmlDocument {
public:
    // Markup larger than this is cut (a page is a notice, not a book).
    static constexpr size_t kMaxMarkup = 8u << 20;

    static std::unique_ptr<HtmlDocument> parse(std::string_view markup);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    Node* documentElement() const { return html_; }
    Node* head() const { return head_; }
    Node* body() const { return body_; }

    // The first <title>'s text, white space collapsed and trimmed.
    std::string title() const;
    void setTitle(std::string_view title);

    Node* elementById(std::string_view id) const;
    // Elements under `scope` (not itself) named `tag` ("*": all), in document order.
    std::vector<Node*> elementsByTagName(Node* scope, std::string_view tag) const;

    // The text as laid out: white space collapsed, block elements on lines of their
    // own, <br> as a line break, paragraphs apart by an empty line, scripts and
    // styles left out.
    static std::string innerText(Node* node);
    // Every text of the subtree as it is in the markup.
    static std::string textContent(Node* node);
    // Replaces the node's children by one text node (nothing for "").
    void setText(Node* node, std::string_view text);

    // Lower-case tag name ("p"), "" for non-elements.
    static std::string tagName(const Node* node);
    static bool isElement(const Node* node);
    static std::optional<std::string> attribute(const Node* node, std::string_view name);
    static void setAttribute(Node* node, std::string_view name, std::string_view value);
    static void removeAttribute(Node* node, std::string_view name);

    struct Script {
        std::string text;
        std::optional<std::string> src;
    };
    // The page's scripts in document order (only those of a script type).
    std::vector<Script> scripts() const;

private:
    HtmlDocument() = default;
    void ensureStructure();

    _xmlDoc* doc_ = nullptr;
    Node* html_ = nullptr;
    Node* head_ = nullptr;
    Node* body_ = nullptr;
    std::vector<Node*> removed_;  // unlinked nodes, freed with the document
};

}  // namespace web
