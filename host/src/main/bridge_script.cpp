/*
 * Builds the two scripts that link the page to the host by filling placeholders in JavaScript
 * templates. A call from the page gets a number, is kept in a map of pending promises and goes out
 * as a cancelable DOM event. The script in the bridge's world cancels the event, swaps the number
 * for the token, posts the message, and sends the reply back as a second event carrying the same
 * number, which settles the promise. Event dispatch is synchronous, so an event left uncancelled
 * means that nobody took the call, and it is rejected at once.
 */
#include "main/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace orlune {
namespace {

// Runs in the page's world. @GLOBAL@, @ORIGIN@, @CALL@, @ANSWER@ and @SERVICE@ are filled in
// by bridgeScripts(); the quoted ones as JSON text literals.
constexpr std::string_view kPageScript = R"JS((() => {
  'use strict';
  if (window.top !== window || !String(location.href).startsWith(@ORIGIN@ + '/')) return;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const Call = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const pending = new Map();
  let lastId = 0;

  // Answers come back from the bridge's world as the JSON text {id, ok, value | error}.
  window.addEventListener(@ANSWER@, (event) => {
    if (typeof event.detail !== 'string') return;
    let answer;
    try { answer = parse(event.detail); } catch (e) { return; }
    const waiting = answer && pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (answer.ok) waiting.resolve(answer.value); else waiting.reject(answer.error);
  });

  // Resolves with the value, rejects with the error text.
  const call = (kind, fields) => new Promise((resolve, reject) => {
    const id = ++lastId;
    pending.set(id, { resolve, reject });
    const event = new Call(@CALL@, {
      cancelable: true,
      detail: stringify(Object.assign({}, fields, { id, kind })),
    });
    // The bridge's world takes the call by cancelling the event.
    if (dispatch.call(window, event)) {
      pending.delete(id);
      reject('The desktop bridge is not available');
    }
  });

  const isOutside = (url) => typeof url === 'string' && /^(https?:\/\/|mailto:|tel:)/i.test(url);
  const openOutside = (url) => { call('open', { url }).catch(() => {}); };

  const bridge = {
    invoke: (cmd, args) => call('invoke', { cmd, args }),
    version: () => call('version', {}),
    notification: (options) => {
      const o = options || {};
      return call('notify', { title: String(o.title ?? ''), body: String(o.body ?? '') });
    },
  };
  const serviceBase = @SERVICE@;
  if (serviceBase) bridge.serviceBase = serviceBase;
  Object.defineProperty(window, @GLOBAL@, { value: Object.freeze(bridge), enumerable: false });

  // A click on (or inside) a link with target "_blank" and an outside address goes to the
  // system's default handler; the page stays where it is.
  window.addEventListener('click', (event) => {
    const start = event.target;
    const link = start && start.closest ? start.closest('a[target="_blank"]') : null;
    if (!link) return;
    const href = typeof link.href === 'string' ? link.href : link.getAttribute('href');
    if (!href || !isOutside(href)) return;
    event.preventDefault();
    openOutside(href);
  }, true);

  const nativeOpen = window.open;
  window.open = function (url, target, features) {
    let address = url == null ? '' : String(url);
    try { address = new URL(address, location.href).href; } catch (e) { /* keep as given */ }
    if (isOutside(address)) {
      openOutside(address);
      return null;
    }
    return nativeOpen.call(window, url, target, features);
  };
})();
)JS";

// Runs in the bridge's own world, whose globals the page cannot reach or replace.
constexpr std::string_view kWorldScript = R"JS((() => {
  'use strict';
  if (window.top !== window || !String(location.href).startsWith(@ORIGIN@ + '/')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@CHANNEL@];
  if (!channel) return;
  const token = @TOKEN@;
  const postMessage = channel.postMessage.bind(channel);

  const answer = (id, reply) => {
    window.dispatchEvent(new CustomEvent(@ANSWER@, { detail: JSON.stringify(Object.assign({}, reply, { id })) }));
  };

  window.addEventListener(@CALL@, (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = JSON.parse(event.detail); } catch (e) { return; }
    if (!message || typeof message !== 'object' || typeof message.id !== 'number') return;
    event.preventDefault();  // taken
    const id = message.id;
    delete message.id;
    message.token = token;
    postMessage(JSON.stringify(message)).then((text) => {
      let reply = null;
      try { reply = typeof text === 'string' ? JSON.parse(text) : null; } catch (e) { /* none */ }
      answer(id, reply && typeof reply === 'object' ? reply
                                                    : { ok: false, error: 'The host did not answer' });
    }, (e) => answer(id, { ok: false, error: String((e && e.message) || e) }));
  });
})();
)JS";

// Replaces each occurrence in place. The search goes on behind the inserted text, so a replacement
// that contains the placeholder is not expanded again. The placeholder must not be empty: an empty
// one is found at every position, and the loop would not finish.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}

// A JavaScript text literal (JSON's string form).
std::string literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Fills one template. A placeholder the template lacks is passed over, so the same function serves
// both scripts.
std::string fill(std::string_view script, std::string_view token, std::string_view origin,
                 std::string_view serviceBase) {
  std::string s(script);
  replaceAll(s, "@TOKEN@", literal(token));
  replaceAll(s, "@GLOBAL@", literal(kBridgeGlobal));
  replaceAll(s, "@CHANNEL@", literal(kMessageChannel));
  replaceAll(s, "@ORIGIN@", literal(origin));
  replaceAll(s, "@CALL@", literal(kCallEvent));
  replaceAll(s, "@ANSWER@", literal(kAnswerEvent));
  // Filled last, so no later step searches the service address for placeholders.
  replaceAll(s, "@SERVICE@", literal(serviceBase));
  return s;
}

}  // namespace

BridgeScripts bridgeScripts(std::string_view token, std::string_view origin,
                            std::string_view serviceBase) {
  // The order is that of BridgeScripts: page, then world. The token goes only to the world script;
  // the page template has no placeholder for it, and the world template has none for the service
  // address, hence the empty texts.
  return {fill(kPageScript, "", origin, serviceBase), fill(kWorldScript, token, origin, "")};
}

}  // namespace orlune
