#include "main/bridge_script.hpp"

namespace orlune {
namespace {

// @TOKEN@, @GLOBAL@ and @CHANNEL@ are filled in by bridgeScript().
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers['@CHANNEL@'];
  if (!channel || window.top !== window) return;
  const token = '@TOKEN@';
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const postMessage = channel.postMessage.bind(channel);

  // Resolves with the value, rejects with the error text.
  const call = (kind, fields) =>
    postMessage(stringify(Object.assign({}, fields, { token, kind }))).then((text) => {
      const answer = parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });

  const isOutside = (url) => typeof url === 'string' && /^(https?:\/\/|mailto:|tel:)/i.test(url);
  const openOutside = (url) => { call('open', { url }).catch(() => {}); };

  const bridge = Object.freeze({
    invoke: (cmd, args) => call('invoke', { cmd, args }),
    version: () => call('version', {}),
    notification: (options) => {
      const o = options || {};
      return call('notify', { title: String(o.title ?? ''), body: String(o.body ?? '') });
    },
  });
  Object.defineProperty(window, '@GLOBAL@', { value: bridge, enumerable: false });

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

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}

}  // namespace

std::string bridgeScript(std::string_view token) {
  std::string s(kScript);
  replaceAll(s, "@TOKEN@", token);
  replaceAll(s, "@GLOBAL@", kBridgeGlobal);
  replaceAll(s, "@CHANNEL@", kMessageChannel);
  return s;
}

}  // namespace orlune
