// Covers a play page's game with a notice when this system has no player for it, rather than
// leave the page blank: Shockwave games (".dcr") never have one here, and Flash games have none
// when this installation was built without the player or its player folder is gone. Only pages
// embedding such a game are touched. "@KIND@" is given by the program: "flash" or "shockwave".
(function (kind) {
  "use strict";
  var KINDS = {
    flash: {
      id: "vm-flash-notice",
      text: "此系统未安装 Flash 播放器，无法运行此游戏。",
      type: "application/x-shockwave-flash",
      classid: "D27CDB6E-AE6D-11CF-96B8-444553540000",
      src: /\.swf([?#].*)?$/
    },
    shockwave: {
      id: "vm-shockwave-notice",
      text: "此类游戏（Shockwave）在本系统上无法运行。",
      type: "application/x-director",
      classid: "166B1BCA-3F9C-11CF-8075-444553540000",
      src: /\.dcr$/
    }
  };
  var game = KINDS[kind];
  if (!game) return;

  function isGame(el) {
    var type = (el.getAttribute("type") || "").toLowerCase();
    if (type === game.type) return true;
    var classid = (el.getAttribute("classid") || "").toUpperCase();
    if (classid.indexOf(game.classid) >= 0) return true;
    var src = (el.getAttribute("src") || el.getAttribute("data") || "").toLowerCase();
    return game.src.test(src);
  }

  function show() {
    var found = false;
    var els = document.querySelectorAll("embed, object");
    for (var i = 0; i < els.length && !found; i++) found = isGame(els[i]);
    if (!found || !document.body || document.getElementById(game.id)) return;
    var box = document.createElement("div");
    box.id = game.id;
    box.setAttribute("role", "alert");
    box.style.cssText =
      "position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647;display:flex;" +
      "align-items:center;justify-content:center;background:#ffffff;color:#333333;" +
      "font:16px sans-serif;text-align:center;padding:20px;";
    box.textContent = game.text;
    document.body.appendChild(box);
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", show);
  } else {
    show();
  }
})("@KIND@");
