/*
 * Bridges Duktape scripts to an HtmlDocument and its Host through C functions, which keep no state
 * of their own. Whatever they need sits in the engine's global stash: the binding's address, the
 * table of element objects, the timer callbacks, the shared element prototype and the location
 * object. install() fills the stash and the globals, so it must run before a script touches the
 * page. From then on each call finds its way back through self() and thisNode(), works on the
 * document or the host, and pushes its result. Timers go out through the host and come back
 * through fireTimer().
 */
#include "platform/web/DomBinding.h"

#include <duktape.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/web/ScriptPush.h"

namespace web {
namespace {

using script::argView;
using script::pushCaught;
using script::pushText;
using script::returned;

// Duktape hides properties whose key starts with the byte 0xFF from ordinary script code, so pages
// cannot reach these entries. The literal is split because d is a hex digit: written in one piece,
// the escape would swallow it.
const char* const kSelfKey =
    "\xff"
    "dom";
const char* const kNodeKey =
    "\xff"
    "node";
// Maps a node's address to its script object. Entries are not removed here, so an object keeps its
// identity, and what a script stored on it, as long as the engine lives.
const char* const kNodesKey =
    "\xff"
    "nodes";
const char* const kTimersKey =
    "\xff"
    "timers";
const char* const kElementProtoKey =
    "\xff"
    "elementProto";
const char* const kLocationKey =
    "\xff"
    "location";

// Needs the pointer that install() stored: without it the dereference below would be of null. The
// stack is left as it was found.
DomBinding& self(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kSelfKey);
    auto* binding = static_cast<DomBinding*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *binding;
}

// Gives null when `this` is not an object or carries no node, for example when a getter is read on
// the prototype itself. Callers must check for it.
Node* thisNode(duk_context* ctx) {
    duk_push_this(ctx);
    Node* node = nullptr;
    // Reading a property of undefined or null would throw, hence the test first.
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, kNodeKey);
        node = static_cast<Node*>(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
    }
    duk_pop(ctx);
    return node;
}

// The one script object of an element (null for none).
void pushNode(duk_context* ctx, Node* node) {
    if (!node) {
        duk_push_null(ctx);
        return;
    }
    // The address serves as the key. It stays unique because HtmlDocument keeps the elements it
    // detaches until it is destroyed, so a later element cannot take the address of one a script
    // still holds.
    char key[32];
    std::snprintf(key, sizeof key, "%p", static_cast<void*>(node));
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kNodesKey);
    if (duk_get_prop_string(ctx, -1, key)) {
        // The stack is stash, table, object. Swapping the first and last and popping two leaves
        // just the object, whatever lay below.
        duk_swap(ctx, -1, -3);
        duk_pop_2(ctx);
        return;
    }
    duk_pop(ctx);
    duk_push_object(ctx);
    // Index -3 is the stash here, under the table and the new object. The prototype is shared, so
    // an element object itself holds only its node pointer.
    duk_get_prop_string(ctx, -3, kElementProtoKey);
    duk_set_prototype(ctx, -2);
    duk_push_pointer(ctx, node);
    duk_put_prop_string(ctx, -2, kNodeKey);
    // The duplicate goes into the table, the other copy is the result.
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, -3, key);
    duk_swap(ctx, -1, -3);
    duk_pop_2(ctx);
}

// The elements as an array, pushed protected (script::pushCaught): the list is the
// caller's, let go before an error is thrown on.
bool pushNodes(duk_context* ctx, const std::vector<Node*>& nodes) {
    // Array order follows the vector, and each element goes through pushNode(), so entries are the
    // same objects other calls return.
    return pushCaught(ctx, [&nodes](duk_context* c) {
        duk_idx_t array = duk_push_array(c);
        for (size_t i = 0; i < nodes.size(); ++i) {
            pushNode(c, nodes[i]);
            duk_put_prop_index(c, array, static_cast<duk_uarridx_t>(i));
        }
    });
}

void accessor(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function getter, duk_c_function setter) {
    // A relative index such as -1 would point at something else once the key and functions are
    // pushed, so it is made absolute first.
    obj = duk_normalize_index(ctx, obj);
    duk_push_string(ctx, name);
    duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
    duk_push_c_function(ctx, getter, 0);
    // Without a setter the property is read-only: a script's assignment is ignored, or throws a
    // TypeError in strict code.
    if (setter) {
        duk_push_c_function(ctx, setter, 1);
        flags |= DUK_DEFPROP_HAVE_SETTER;
    }
    duk_def_prop(ctx, obj, flags);
}

void method(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t nargs) {
    // Must come before the push: install() passes -1 for the console object, which would then name
    // the function itself.
    obj = duk_normalize_index(ctx, obj);
    duk_push_c_function(ctx, fn, nargs);
    duk_put_prop_string(ctx, obj, name);
}

// ---- elements -------------------------------------------------------------------

duk_ret_t elementInnerText(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n) return 0;
    // The temporary string dies at the end of this statement, before returned() runs. The other
    // getters keep the same two steps so that no C++ object is alive if an error is thrown from
    // there.
    const bool pushed = pushText(ctx, HtmlDocument::innerText(n));
    return returned(ctx, pushed);
}

duk_ret_t elementTextContent(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n) return 0;
    const bool pushed = pushText(ctx, HtmlDocument::textContent(n));
    return returned(ctx, pushed);
}

duk_ret_t elementSetText(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n) return 0;
    auto& document = self(ctx).document();
    // Null and undefined clear the element instead of writing the words "null" or "undefined".
    // This setter serves both innerText and textContent.
    document.setText(n, duk_is_null_or_undefined(ctx, 0) ? std::string_view() : argView(ctx, 0));
    return 0;
}

duk_ret_t elementTagName(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n) return 0;
    bool pushed = false;
    {
        // The inner block destroys the string before returned(). Names come in lower case and
        // scripts expect upper case, so "div" is given as "DIV".
        std::string tag = HtmlDocument::tagName(n);
        for (char& c : tag)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        pushed = pushText(ctx, tag);
    }
    return returned(ctx, pushed);
}

duk_ret_t elementId(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n) return 0;
    // A missing id reads as an empty string, whereas getAttribute("id") gives null.
    const bool pushed = pushText(ctx, HtmlDocument::attribute(n, "id").value_or(""));
    return returned(ctx, pushed);
}

duk_ret_t elementSetId(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (n) HtmlDocument::setAttribute(n, "id", argView(ctx, 0));
    return 0;
}

duk_ret_t elementGetAttribute(duk_context* ctx) {
    Node* n = thisNode(ctx);
    const std::string_view name = argView(ctx, 0);
    bool pushed = true;
    // Null tells a missing attribute from an empty one. The optional is scoped to this if, so it
    // is gone before returned().
    if (auto value = n ? HtmlDocument::attribute(n, name) : std::nullopt)
        pushed = pushText(ctx, *value);
    else
        duk_push_null(ctx);
    return returned(ctx, pushed);
}

duk_ret_t elementHasAttribute(duk_context* ctx) {
    Node* n = thisNode(ctx);
    const std::string_view name = argView(ctx, 0);
    const bool has = n && HtmlDocument::attribute(n, name).has_value();
    duk_push_boolean(ctx, has);
    return 1;
}

duk_ret_t elementSetAttribute(duk_context* ctx) {
    Node* n = thisNode(ctx);
    const std::string_view name = argView(ctx, 0), value = argView(ctx, 1);
    if (n) HtmlDocument::setAttribute(n, name, value);
    return 0;
}

duk_ret_t elementRemoveAttribute(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (n) HtmlDocument::removeAttribute(n, argView(ctx, 0));
    return 0;
}

duk_ret_t elementGetElementsByTagName(duk_context* ctx) {
    Node* n = thisNode(ctx);
    auto& document = self(ctx).document();
    // The tag is read before the vector exists, leaving the protected pushNodes() as the only
    // engine work done while the list is alive.
    const std::string_view tag = argView(ctx, 0);
    const bool pushed = pushNodes(ctx, document.elementsByTagName(n, tag));
    return returned(ctx, pushed);
}

// ---- document -------------------------------------------------------------------

duk_ret_t documentTitle(duk_context* ctx) {
    auto& document = self(ctx).document();
    const bool pushed = pushText(ctx, document.title());
    return returned(ctx, pushed);
}

duk_ret_t documentSetTitle(duk_context* ctx) {
    auto& document = self(ctx).document();
    document.setTitle(argView(ctx, 0));
    return 0;
}

duk_ret_t documentBody(duk_context* ctx) {
    pushNode(ctx, self(ctx).document().body());
    return 1;
}

duk_ret_t documentHead(duk_context* ctx) {
    pushNode(ctx, self(ctx).document().head());
    return 1;
}

duk_ret_t documentElement(duk_context* ctx) {
    pushNode(ctx, self(ctx).document().documentElement());
    return 1;
}

duk_ret_t documentGetElementById(duk_context* ctx) {
    auto& document = self(ctx).document();
    pushNode(ctx, document.elementById(argView(ctx, 0)));
    return 1;
}

duk_ret_t documentGetElementsByTagName(duk_context* ctx) {
    auto& doc = self(ctx).document();
    const std::string_view tag = argView(ctx, 0);
    const bool pushed = pushNodes(ctx, doc.elementsByTagName(doc.documentElement(), tag));
    return returned(ctx, pushed);
}

// ---- location -------------------------------------------------------------------

duk_ret_t locationObject(duk_context* ctx) {
    // Getter of both window.location and document.location, so the two are the same object on each
    // read.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kLocationKey);
    return 1;
}

duk_ret_t locationHref(duk_context* ctx) {
    auto& host = self(ctx).host();
    const bool pushed = pushText(ctx, host.locationHref());
    return returned(ctx, pushed);
}

duk_ret_t locationAssign(duk_context* ctx) {
    auto& host = self(ctx).host();
    // Shared by the href setter, assign, replace and a plain assignment to location, all of which
    // pass the target as argument 0.
    host.assignLocation(argView(ctx, 0));
    return 0;
}

duk_ret_t locationReload(duk_context* ctx) {
    self(ctx).host().reloadLocation();
    return 0;
}

// ---- timers and console ------------------------------------------------------------

duk_ret_t setTimeoutFn(duk_context* ctx) {
    if (!duk_is_function(ctx, 0)) {
        // Timer ids start at 1, so 0 never names a timer and clearTimeout(0) does nothing.
        duk_push_int(ctx, 0);
        return 1;
    }
    // A delay that is missing or not a number counts as 0, as do NaN, infinite and negative ones.
    // A delay of 250 reaches the host as 0.25 seconds.
    double ms = duk_get_number_default(ctx, 1, 0);
    if (!std::isfinite(ms) || ms < 0) ms = 0;
    auto& binding = self(ctx);
    int id = binding.nextTimerId();
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kTimersKey);
    // The table's reference keeps the function from being garbage collected while it waits. It is
    // stored before the host learns the id, so fireTimer() can find it from the first moment.
    duk_dup(ctx, 0);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(id));
    duk_pop_2(ctx);
    binding.host().scheduleTimer(id, ms / 1000.0);
    duk_push_int(ctx, id);
    return 1;
}

duk_ret_t clearTimeoutFn(duk_context* ctx) {
    if (!duk_is_number(ctx, 0)) return 0;
    double id = duk_get_number(ctx, 0);
    // Checked before the cast, since converting NaN or an out-of-range double to an integer is
    // undefined. The negated form also rejects NaN, for which both comparisons are false.
    if (!(id >= 1 && id <= 2147483647.0)) return 0;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kTimersKey);
    // Only the callback is dropped. The host is not told, and its later fireTimer() finds nothing
    // to call.
    duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
    duk_pop_2(ctx);
    return 0;
}

duk_ret_t consoleLog(duk_context* ctx) {
    duk_idx_t n = duk_get_top(ctx);
    auto& host = self(ctx).host();
    // Every argument made text in place first: the line is built with no engine call.
    for (duk_idx_t i = 0; i < n; ++i) (void)argView(ctx, i);
    std::string line;
    for (duk_idx_t i = 0; i < n; ++i) {
        // Arguments are joined by one space: console.log("a", 1) gives "a 1", and a call with no
        // arguments gives an empty line.
        if (i) line += ' ';
        duk_size_t len = 0;
        const char* text = duk_get_lstring(ctx, i, &len);
        line.append(text ? text : "", len);
    }
    host.consoleLog(line);
    return 0;
}

}  // namespace

DomBinding::DomBinding(ScriptEngine& engine, HtmlDocument& document, Host& host)
    : engine_(engine), document_(document), host_(host) {
    install();
}

void DomBinding::install() {
    duk_context* ctx = engine_.context();
    duk_idx_t top = duk_get_top(ctx);
    duk_push_global_stash(ctx);
    duk_idx_t stash = duk_get_top_index(ctx);
    // A raw pointer, so the binding must stay at this address as long as scripts can run.
    duk_push_pointer(ctx, this);
    duk_put_prop_string(ctx, stash, kSelfKey);
    duk_push_object(ctx);
    duk_put_prop_string(ctx, stash, kNodesKey);
    duk_push_object(ctx);
    duk_put_prop_string(ctx, stash, kTimersKey);

    // Functions here are found by each element object through its prototype, and learn their
    // element from thisNode().
    duk_idx_t proto = duk_push_object(ctx);
    accessor(ctx, proto, "innerText", elementInnerText, elementSetText);
    accessor(ctx, proto, "textContent", elementTextContent, elementSetText);
    accessor(ctx, proto, "tagName", elementTagName, nullptr);
    accessor(ctx, proto, "id", elementId, elementSetId);
    method(ctx, proto, "getAttribute", elementGetAttribute, 1);
    method(ctx, proto, "hasAttribute", elementHasAttribute, 1);
    method(ctx, proto, "setAttribute", elementSetAttribute, 2);
    method(ctx, proto, "removeAttribute", elementRemoveAttribute, 1);
    method(ctx, proto, "getElementsByTagName", elementGetElementsByTagName, 1);
    duk_put_prop_string(ctx, stash, kElementProtoKey);

    duk_idx_t location = duk_push_object(ctx);
    accessor(ctx, location, "href", locationHref, locationAssign);
    method(ctx, location, "toString", locationHref, 0);
    method(ctx, location, "assign", locationAssign, 1);
    method(ctx, location, "replace", locationAssign, 1);
    method(ctx, location, "reload", locationReload, 0);
    duk_put_prop_string(ctx, stash, kLocationKey);

    duk_push_global_object(ctx);
    duk_idx_t global = duk_get_top_index(ctx);
    // The global object gets itself as "window", so window.x and a global x are one property.
    duk_dup(ctx, global);
    duk_put_prop_string(ctx, global, "window");
    // The setter makes a plain assignment to location navigate instead of replacing the object.
    accessor(ctx, global, "location", locationObject, locationAssign);

    duk_idx_t document = duk_push_object(ctx);
    accessor(ctx, document, "title", documentTitle, documentSetTitle);
    accessor(ctx, document, "body", documentBody, nullptr);
    accessor(ctx, document, "head", documentHead, nullptr);
    accessor(ctx, document, "documentElement", documentElement, nullptr);
    accessor(ctx, document, "location", locationObject, locationAssign);
    method(ctx, document, "getElementById", documentGetElementById, 1);
    method(ctx, document, "getElementsByTagName", documentGetElementsByTagName, 1);
    duk_put_prop_string(ctx, global, "document");

    // Variable arguments: both the delay here and the argument count in console.log depend on what
    // the script really passed.
    method(ctx, global, "setTimeout", setTimeoutFn, DUK_VARARGS);
    method(ctx, global, "clearTimeout", clearTimeoutFn, 1);
    duk_push_object(ctx);
    method(ctx, -1, "log", consoleLog, DUK_VARARGS);
    duk_put_prop_string(ctx, global, "console");
    // Drops the stash, global and document references left on the stack, so the caller finds it
    // unchanged.
    duk_set_top(ctx, top);
}

base::Status DomBinding::fireTimer(int id) {
    duk_context* ctx = engine_.context();
    duk_idx_t top = duk_get_top(ctx);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kTimersKey);
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
    // Removed before the call, so a timer runs at most once even if its callback throws. The
    // function itself stays alive on the stack.
    duk_del_prop_index(ctx, -2, static_cast<duk_uarridx_t>(id));
    base::Status status;
    // A cleared or unknown id yields undefined, which is skipped and leaves the default status.
    // After a failed call the error value is read from the top of the stack.
    if (duk_is_function(ctx, -1) && !engine_.call(0)) status = base::fail(ScriptEngine::describeError(ctx, -1));
    duk_set_top(ctx, top);
    return status;
}

base::Status DomBinding::callOnload() {
    duk_context* ctx = engine_.context();
    duk_idx_t top = duk_get_top(ctx);
    duk_push_global_object(ctx);
    // Looked up at call time, so it sees whichever handler the scripts assigned last. Anything but
    // a function is passed over.
    duk_get_prop_string(ctx, -1, "onload");
    base::Status status;
    if (duk_is_function(ctx, -1) && !engine_.call(0)) status = base::fail(ScriptEngine::describeError(ctx, -1));
    duk_set_top(ctx, top);
    return status;
}

}  // namespace web
