<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>用户注册 - Velmorant 小游戏</title>
<link rel="stylesheet" href="/css/portal.css">
<style>
  .part { display: none; }
  /* Opened with "&&ref" the page may sit in the small login box of the client. */
  @media (max-width: 240px) {
    .top, .foot, .wide { display: none; }
    .wrap { padding: 0 4px; }
    .box { margin: 2px 0; }
    form.reg label { display: block; width: auto; text-align: left; }
    form.reg p { margin: 2px 0; }
    input[type=text], input[type=password] { width: 100%; }
  }
</style>
<script>
  // A fixed file stands in for the portal's action script: the "ac" parameter picks the part.
  var REGISTER_CODE = "0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2";
  function param(name) {
    var m = new RegExp("[?&]" + name + "=([^&]*)").exec(location.search);
    if (!m) return "";
    try { return decodeURIComponent(m[1].replace(/\+/g, " ")); } catch (e) { return ""; }
  }
  function showPart() {
    var ac = param("ac").toLowerCase();
    var part = ac === REGISTER_CODE ? "register" : ac === "login" ? "login" : "unknown";
    document.getElementById(part).style.display = "block";
    if (part === "login") {
      document.getElementById("who").textContent = param("username") || "游客";
    }
  }
  function register() {
    location.href = "/home/regsuccess.htm";
    return false;
  }
  // The pass service lives on its own host; the demo runs it on the portal's port.
  function openPassService() {
    window.open(location.protocol + "//localhost" + (location.port ? ":" + location.port : "") +
                "/webvmrt/webuserreg");
  }
</script>
</head>
<body onload="showPart()">
<div class="top"><div class="wrap">
  <a class="logo" href="/">Velmorant 小游戏</a>
  <div class="nav"><a href="/indexs.html">首页</a><a href="/home/index.php">我的空间</a></div>
</div></div>
<div class="wrap">
  <div class="box part" id="register">
    <h2>注册新用户</h2>
    <div class="in">
      <form class="reg" onsubmit="return register()">
        <p><label>用户名</label><input type="text" name="username" required></p>
        <p><label>密码</label><input type="password" name="password" required></p>
        <p class="wide"><label>电子邮箱</label><input type="text" name="email"></p>
        <p><input class="btn" type="submit" value="立即注册"></p>
      </form>
      <p class="wide note">已有通行证？<a href="javascript:openPassService()">用通行证开通游戏账号</a></p>
    </div>
  </div>
  <div class="box part" id="login">
    <h2>登录成功</h2>
    <div class="in">
      <p>欢迎回来，<b id="who"></b>！（演示站点不核对密码。）</p>
      <p><a href="/home/index.php">进入我的空间</a> · <a href="/indexs.html">返回首页</a></p>
    </div>
  </div>
  <div class="box part" id="unknown">
    <h2>提示</h2>
    <div class="in"><p>没有这个操作。<a href="/indexs.html">返回首页</a></p></div>
  </div>
</div>
<div class="foot">Velmorant 小游戏演示站</div>
</body>
</html>
