// Search as you type: the result list is fetched as a fragment and replaces the old one.
(function () {
  var box = document.getElementById('q');
  var list = document.getElementById('sonuclar');
  if (!box || !list) return;
  var timer = null, asked = 0;
  box.addEventListener('input', function () {
    clearTimeout(timer);
    timer = setTimeout(function () {
      var text = box.value.trim();
      if (text.length < 2) return;
      var mine = ++asked;
      fetch('/m/ara?parca=1&q=' + encodeURIComponent(text), {credentials: 'same-origin'})
        .then(function (r) { return r.ok ? r.text() : null; })
        .then(function (html) {
          if (html === null || mine !== asked) return;
          list.innerHTML = html;
          history.replaceState(null, '', '/m/ara?q=' + encodeURIComponent(text));
        })
        .catch(function () {});
    }, 250);
  });
})();

// A line is deleted only after the same question the desktop asks.
document.querySelectorAll('form.sil').forEach(function (form) {
  form.addEventListener('submit', function (e) {
    if (!confirm('Satırı silmek istiyor musunuz ')) e.preventDefault();
  });
});
