// The portal's game catalogue, shared by the search pages.
var PORTAL_GAMES = [
  { name: "彩虹气球", kind: "小游戏", page: "/xiaoyouxi/101s.html", words: "气球 彩虹 休闲" },
  { name: "方块快跑", kind: "动作", page: "/dongzuohtml/12s.html", words: "方块 跑酷 躲避" },
  { name: "七巧拼图", kind: "益智", page: "/yizhihtml/35s.html", words: "拼图 七巧板 智力" },
  { name: "五子连珠", kind: "棋牌", page: "/qipaihtml/47s.html", words: "五子棋 双人 棋类" },
  { name: "象棋残局", kind: "棋牌", page: "/qipaihtml/48s.html", words: "象棋 残局 棋类" }
];

// Fills the element with id "results" with the games that match the "q" parameter.
function showSearchResults() {
  var q = "";
  var m = /[?&]q=([^&]*)/.exec(location.search);
  if (m) {
    try { q = decodeURIComponent(m[1].replace(/\+/g, " ")); } catch (e) { q = ""; }
  }
  q = q.replace(/^\s+|\s+$/g, "");
  var box = document.getElementById("results");
  var title = document.getElementById("query");
  title.textContent = q ? "“" + q + "”的搜索结果" : "全部游戏";
  box.textContent = "";
  var found = 0;
  for (var i = 0; i < PORTAL_GAMES.length; i++) {
    var g = PORTAL_GAMES[i];
    if (q && (g.name + g.kind + g.words).indexOf(q) < 0) continue;
    var li = document.createElement("li");
    var a = document.createElement("a");
    a.href = g.page;
    a.textContent = g.name;
    li.appendChild(a);
    li.appendChild(document.createTextNode("  [" + g.kind + "]"));
    box.appendChild(li);
    found++;
  }
  if (!found) {
    var none = document.createElement("li");
    none.textContent = "没有找到相关游戏，换个词试试。";
    box.appendChild(none);
  }
}
