/*
 * Builds the page bridge script by joining fixed JavaScript fragments with the message-channel
 * name, the page key as hex text and the global's name. Each fragment ends inside an open JS
 * string literal, and the next one closes it, so each inserted value becomes the content of a
 * quoted literal. At run time the script posts each call as key, colon and JSON body through the
 * webkit message handler. It then turns the JSON answer into a resolved or rejected promise.
 */
#include "platform/ipc/bridge_script.hpp"

#include "platform/ipc/page_key.hpp"

namespace vq::platform {
namespace {

// Everything the bridge uses is captured before the page's own scripts run,
// so a page that replaces JSON, Promise, Function.prototype.bind or the
// message channel later cannot see or change what the bridge sends. The key
// only ever meets strings: no object that holds it is handed to code that a
// page could have hooked (a toJSON on Object.prototype, say).
constexpr std::string_view script_head = R"js((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[")js";

// The captured builtins are used only through these constants or Reflect.apply, never through
// properties looked up at call time. The array join is taken from the shared typed-array
// prototype, so it works on any Uint8Array view.
constexpr std::string_view script_middle = R"js("];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseType = Promise;
  const then = Promise.prototype.then;
  const apply = Reflect.apply;
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const BufferType = ArrayBuffer;
  const join = Object.getPrototypeOf(Uint8Array.prototype).join;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const key = ")js";

// For an ArrayBuffer or any view, encode sends the bytes as decimal numbers, so Uint8Array [1, 2]
// under command "x" gives {"command":"x","bytes":[1,2]}. Other arguments go through
// JSON.stringify, where undefined, or a value it maps to undefined such as a function, becomes
// null. invoke rejects a non-string command, arguments that stringify throws on (a cyclic object,
// say), a failed post, an unparsable answer, and any answer without ok === true. It prefers the
// answer's own error string when there is one.
constexpr std::string_view script_tail = R"js(";

  function encode(command, args) {
    if (args instanceof BufferType || isView(args)) {
      const view = isView(args) ? new Bytes(args.buffer, args.byteOffset, args.byteLength) : new Bytes(args);
      return '{"command":' + stringify(command) + ',"bytes":[' + apply(join, view, [',']) + ']}';
    }
    let text = args === undefined ? 'null' : stringify(args);
    if (text === undefined) text = 'null';
    return '{"command":' + stringify(command) + ',"args":' + text + '}';
  }

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      if (typeof command !== 'string') {
        reject('the command name must be a string');
        return;
      }
      let body;
      try {
        body = encode(command, args);
      } catch (error) {
        reject('the arguments of command ' + command + ' cannot be sent as JSON');
        return;
      }
      let sent;
      try {
        sent = post(key + ':' + body);
      } catch (error) {
        reject('command ' + command + ' could not be sent');
        return;
      }
      apply(then, sent, [function (text) {
        let answer;
        try {
          answer = parse(text);
        } catch (error) {
          reject('command ' + command + ' got a malformed answer');
          return;
        }
        if (answer !== null && typeof answer === 'object' && answer.ok === true) {
          resolve(answer.value);
        } else {
          reject(answer !== null && typeof answer === 'object' && typeof answer.error === 'string'
                 ? answer.error : 'command ' + command + ' got a malformed answer');
        }
      }, function () {
        reject('command ' + command + ' got no answer');
      }]);
    });
  }

  define(window, ')js";

// The global is defined non-writable and non-configurable and holds frozen objects, so later page
// scripts can neither replace nor reassign invoke.
constexpr std::string_view script_end = R"js(', {
    value: freeze({ invoke: freeze(invoke) }),
    writable: false,
    enumerable: false,
    configurable: false
  });
})();
)js";

}  // namespace

// The spliced values are the two fixed identifiers and lower-case hex, none of which holds a quote
// or backslash that would end a literal early.
std::string bridge_script(const PageKey& key) {
  std::string script;
  script += script_head;
  script += page_message_channel;
  script += script_middle;
  script += page_key_text(key);
  script += script_tail;
  script += page_interface_global;
  script += script_end;
  return script;
}

}  // namespace vq::platform
