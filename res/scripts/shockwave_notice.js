// Shockwave games (".dcr") have no player on this system. Rather than leave the play page blank,
// cover the game with a notice that says so. Only pages embedding such a game are touched.
(function () {
  "use strict";
  var NOTICE = "此类游戏（Shockwave）在本系统上无法运行。";

  function isShockwave(el) {
    var type = (el.getAttribute("type") || "").toLowerCase();
    if (type === "application/x-director") return true;
    var classid = (el.getAttribute("classid") || "").toUpperCase();
    if (classid.indexOf("166B1BCA-3F9C-11CF-8075-444553540000") >= 0) return true;
    var src = (el.getAttribute("src") || el.getAttribute("data") || "").toLowerCase();
    return /\.dcr$/.test(src);
  }

  function show() {
    var found = false;
    var els = document.querySelectorAll("embed, object");
    for (var i = 0; i < els.length && !found; i++) found = isShockwave(els[i]);
    if (!found || !document.body || document.getElementById("vm-shockwave-notice")) return;
    var box = document.createElement("div");
    box.id = "vm-shockwave-notice";
    box.setAttribute("role", "alert");
    box.style.cssText =
      "position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647;display:flex;" +
      "align-items:center;justify-content:center;background:#ffffff;color:#333333;" +
      "font:16px sans-serif;text-align:center;padding:20px;";
    box.textContent = NOTICE;
    document.body.appendChild(box);
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", show);
  } else {
    show();
  }
})();
