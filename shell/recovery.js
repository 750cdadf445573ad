// The recovery screen's one button: ask the client for an immediate retry.
// The client's connection monitor owns retrying and throttling; this page
// sends one request per click and never one of its own accord.
'use strict';

(() => {
  const WAITING_TEXT = 'Reconnecting automatically…';
  const TRYING_TEXT = 'Trying to reach Brackwold…';
  const FAILED_TEXT = 'Still unavailable. We’ll keep trying automatically.';
  // Counted from the settling of the call, so a slow answer cannot shorten it.
  const PAUSE_AFTER_CALL_MS = 3000;

  const retry = document.getElementById('retry');
  const status = document.getElementById('status');

  // Outside the client's web view there is no page interface: that, or a
  // synchronous throw, counts as a refused call.
  function requestRetry() {
    try {
      return Promise.resolve(window.__VORNEL_IPC__.invoke('retry_connection'));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function backToWaiting() {
    retry.disabled = false;
    status.textContent = WAITING_TEXT;
  }

  retry.addEventListener('click', () => {
    if (retry.disabled) {
      return;
    }
    retry.disabled = true;
    status.textContent = TRYING_TEXT;
    requestRetry()
      .then(
        () => {},
        () => {
          status.textContent = FAILED_TEXT;
        })
      .then(() => {
        window.setTimeout(backToWaiting, PAUSE_AFTER_CALL_MS);
      });
  });
})();
