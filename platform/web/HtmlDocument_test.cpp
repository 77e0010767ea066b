/*
 * Checks HtmlDocument by parsing small markup strings and comparing what its reads return, in
 * places before and after writes to the same tree. One table of markup and expected text covers
 * innerText; the other tests cover titles, look-ups, attributes, script selection and very deep
 * nesting. Each test parses its own documents, so the tests can run in any order.
 */
#include "platform/web/HtmlDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

TEST(HtmlDocumentTest, InnerTextReadsLikeThePage) {
    struct Case {
        const char* html;
        const char* text;
    };
    // The expected strings pin down the separators: an empty line between paragraphs, one break
    // between divs, a space between table cells. A no-break space is not collapsed and stays as
    // its two UTF-8 bytes.
    for (auto [html, text] : std::initializer_list<Case>{
             {"", ""},
             {"plain   words\n here", "plain words here"},
             {"<p>one</p><p>two</p>", "one\n\ntwo"},
             {"<div>a</div><div>b</div>text", "a\nb\ntext"},
             {"a<br>b<br/><br>c", "a\nb\n\nc"},
             {"<p>  lead and trail  </p>", "lead and trail"},
             {"x<script>var a = '<p>';</script><style>p{}</style>y", "xy"},
             {"<p hidden>no</p><p style='DISPLAY: none'>no</p><p>yes</p>", "yes"},
             {"&lt;b&gt; &amp; &#20320;&nbsp;!", "<b> & 你\xc2\xa0!"},
             {"<pre>a  b\n c</pre>", "a  b\n c"},
             {"<ul><li>one<li>two</ul>", "one\ntwo"},
             {"<table><tr><td>1</td><td>2</td></tr></table>", "1 2"},
             {"<p>unclosed <b>bold <i>both</p>after", "unclosed bold both\n\nafter"},
         }) {
        auto doc = HtmlDocument::parse(html);
        EXPECT_EQ(HtmlDocument::innerText(doc->body()), text) << html;
    }
}

TEST(HtmlDocumentTest, ReadsAndWritesTitleElementsAndAttributes) {
    auto doc = HtmlDocument::parse("<title>\n  Notice\n  board </title><p id=a class=x>hi</p><div><P ID=b>b</P></div>");
    EXPECT_EQ(doc->title(), "Notice board");
    doc->setTitle("新的");
    EXPECT_EQ(doc->title(), "新的");
    Node* a = doc->elementById("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(HtmlDocument::tagName(a), "p");
    // The markup writes the name in lower case, so this look-up must ignore case.
    EXPECT_EQ(HtmlDocument::attribute(a, "CLASS"), "x");
    HtmlDocument::setAttribute(a, "data-x", "1 \"2\"");
    EXPECT_EQ(HtmlDocument::attribute(a, "data-x"), "1 \"2\"");
    HtmlDocument::removeAttribute(a, "class");
    EXPECT_FALSE(HtmlDocument::attribute(a, "class"));
    EXPECT_EQ(doc->elementsByTagName(doc->documentElement(), "P").size(), 2u);
    // The three are both p elements and the div; body, the scope, is not counted.
    EXPECT_EQ(doc->elementsByTagName(doc->body(), "*").size(), 3u);
    EXPECT_EQ(doc->elementById("b"), doc->elementsByTagName(doc->body(), "p")[1]);
    EXPECT_FALSE(doc->elementById("c"));

    Node* div = doc->elementsByTagName(doc->body(), "div")[0];
    Node* b = doc->elementById("b");
    doc->setText(div, "replaced");
    EXPECT_EQ(HtmlDocument::innerText(doc->body()), "hi\n\nreplaced");
    // The removed element is still readable (a script may hold it) but no longer found.
    EXPECT_EQ(HtmlDocument::innerText(b), "b");
    EXPECT_FALSE(doc->elementById("b"));

    auto empty = HtmlDocument::parse("");
    EXPECT_TRUE(empty->body());
    EXPECT_TRUE(empty->head());
    EXPECT_EQ(empty->title(), "");
    // Setting a title must also work when the markup had none.
    empty->setTitle("t");
    EXPECT_EQ(empty->title(), "t");
}

TEST(HtmlDocumentTest, ScriptsInOrderOnlyOfScriptTypes) {
    auto doc = HtmlDocument::parse(
        "<script>one()</script><p>x</p><script type='text/template'>no</script>"
        "<script type='Text/JavaScript'>two()</script><script src='a.js'></script>");
    // A missing type counts as a script and the type is compared without regard to case;
    // text/template is left out.
    auto scripts = doc->scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].text, "one()");
    EXPECT_EQ(scripts[1].text, "two()");
    EXPECT_EQ(scripts[2].src, "a.js");
}

TEST(HtmlDocumentTest, DeepNestingNeedsNoDeepStack) {
    // The parser stops at its own depth limit; what it kept is still walked without recursion.
    for (int depth : {100, 200000}) {
        std::string html;
        for (int i = 0; i < depth; ++i) html += "<div><span>";
        html += "deep";
        auto doc = HtmlDocument::parse(html);
        // At depth 100 the text must come through exactly. At 200000 the parser may have dropped
        // it, so the expectation is whatever textContent finds in the tree that was kept.
        std::string want = depth == 100 ? "deep" : HtmlDocument::textContent(doc->body());
        EXPECT_EQ(HtmlDocument::innerText(doc->body()), want);
        doc->setText(doc->body(), "flat");
        EXPECT_EQ(HtmlDocument::innerText(doc->body()), "flat");
    }
}

}  // namespace
}  // namespace web
