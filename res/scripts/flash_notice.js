// Given to pages instead of the Flash player when this installation has none (it was built
// without it, or its player folder is gone). A Flash game would otherwise leave its play page
// blank; cover it with a notice that says why. Only pages embedding such a game are touched.
(function () {
  "use strict";
  var NOTICE = "此系统未安装 Flash 播放器，无法运行此游戏。";

  function isFlash(el) {
    var type = (el.getAttribute("type") || "").toLowerCase();
    if (type === "application/x-shockwave-flash") return true;
    var classid = (el.getAttribute("classid") || "").toUpperCase();
    if (classid.indexOf("D27CDB6E-AE6D-11CF-96B8-444553540000") >= 0) return true;
    var src = (el.getAttribute("src") || el.getAttribute("data") || "").toLowerCase();
    return /\.swf([?#].*)?$/.test(src);
  }

  function show() {
    var found = false;
    var els = document.querySelectorAll("embed, object");
    for (var i = 0; i < els.length && !found; i++) found = isFlash(els[i]);
    if (!found || !document.body || document.getElementById("vm-flash-notice")) return;
    var box = document.createElement("div");
    box.id = "vm-flash-notice";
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
