<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>我的空间 - Velmorant 小游戏</title>
<link rel="stylesheet" href="/css/portal.css">
</head>
<body>
<div class="top"><div class="wrap">
  <a class="logo" href="/">Velmorant 小游戏</a>
  <div class="nav"><a href="/indexs.html">首页</a><a class="on" href="/home/index.php">我的空间</a></div>
</div></div>
<div class="wrap">
  <div class="cols">
    <div class="box">
      <h2>最近玩过</h2>
      <div class="in">
        <ul class="list">
          <li><a href="/xiaoyouxi/101s.html">彩虹气球</a> <span class="note">最高 1280 分</span></li>
          <li><a href="/yizhihtml/35s.html">七巧拼图</a> <span class="note">通过第 3 关</span></li>
        </ul>
      </div>
    </div>
    <div class="box">
      <h2>我的资料</h2>
      <div class="in">
        <p>等级：见习玩家</p>
        <p><a href="/home/cp.php?ac=common&amp;op=logout">退出登录</a></p>
      </div>
    </div>
  </div>
</div>
<div class="foot">Velmorant 小游戏演示站</div>
</body>
</html>
