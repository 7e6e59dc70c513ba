// The page's side of the game: progress kept in the browser's storage (IndexedDB), the game
// told at once when the page is hidden, errors reported as crashes, and the screen's safe area.
(function () {
  var DATA = '/data';  // $XDG_DATA_HOME: the game's data dir is /data/pileup
  var syncing = false, again = false, waiting = [];

  Module.pileupReady = false;
  // Saves the data dir; `done` (optional) runs once what is on disk now has been saved.
  Module.pileupSync = function (done) {
    if (typeof done === 'function') waiting.push(done);
    if (syncing) { again = true; return; }
    syncing = true;
    var these = waiting;
    waiting = [];
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('pileup: cannot save progress: ' + err);
      these.forEach(function (f) { f(err); });
      if (again) { again = false; Module.pileupSync(); }
    });
  };

  function call(name, types, args) {
    if (!Module.pileupReady) return;
    try { Module.ccall(name, null, types, args); } catch (e) { console.warn('pileup: ' + name + ': ' + e); }
  }

  function reportInsets() {
    var s = getComputedStyle(document.getElementById('insets'));
    call('pileup_web_set_insets', ['number', 'number', 'number', 'number'],
         [parseFloat(s.paddingTop) || 0, parseFloat(s.paddingRight) || 0,
          parseFloat(s.paddingBottom) || 0, parseFloat(s.paddingLeft) || 0]);
  }

  var reporting = false;
  function reportError(text) {
    if (reporting) return;
    reporting = true;
    call('pileup_web_report_error', ['string'], [String(text).slice(0, 4000)]);
    Module.pileupSync();
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.XDG_DATA_HOME = DATA;
    FS.mkdir(DATA);
    FS.mount(IDBFS, {}, DATA);
    // The saved progress is read before main starts.
    addRunDependency('pileup-storage');
    FS.syncfs(true, function (err) {
      if (err) console.warn('pileup: cannot read saved progress: ' + err);
      removeRunDependency('pileup-storage');
    });
  });

  Module.onRuntimeInitialized = function () {
    Module.pileupReady = true;
    setInterval(Module.pileupSync, 3000);
    reportInsets();
  };

  document.addEventListener('visibilitychange', function () {
    var hidden = document.visibilityState === 'hidden';
    call('pileup_web_page_hidden', ['number'], [hidden ? 1 : 0]);
    if (hidden) Module.pileupSync();
  });
  window.addEventListener('pagehide', function () {
    call('pileup_web_page_hidden', ['number'], [1]);
    Module.pileupSync();
  });
  window.addEventListener('pageshow', function (e) {
    if (e.persisted) call('pileup_web_page_hidden', ['number'], [0]);
  });
  window.addEventListener('resize', reportInsets);

  window.addEventListener('error', function (e) {
    reportError((e.message || 'error') + (e.filename ? ' at ' + e.filename + ':' + e.lineno : '') +
                (e.error && e.error.stack ? '\n' + e.error.stack : ''));
  });
  window.addEventListener('unhandledrejection', function (e) {
    var r = e.reason;
    reportError('unhandled rejection: ' + (r && r.stack ? r.stack : r));
  });
  Module.onAbort = function (what) { reportError('abort: ' + what); };
})();
