<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>用户登录</title>
<style>
  html, body { margin: 0; width: 168px; height: 193px; overflow: hidden; }
  body {
    font: 12px/1.5 "WenQuanYi Micro Hei", sans-serif; color: #263238;
    background: linear-gradient(#eaf6fc, #cfeaf7);
  }
  h1 {
    margin: 0; height: 24px; font-size: 12px; line-height: 24px; padding-left: 8px; color: #fff;
    background: linear-gradient(#4aa3dc, #2479b9);
  }
  form { margin: 0; padding: 6px 8px 0; }
  label { display: block; margin-top: 2px; color: #455a64; }
  input[type=text], input[type=password] {
    width: 150px; height: 20px; box-sizing: border-box; font: inherit;
    border: 1px solid #8cbcdb; border-radius: 3px; padding: 0 4px;
  }
  .row { display: flex; justify-content: space-between; align-items: center; margin-top: 7px; }
  .btn {
    border: 0; border-radius: 3px; height: 22px; width: 58px; color: #fff; cursor: pointer;
    background: linear-gradient(#ffa25c, #f0741f); font: inherit;
  }
  a { color: #1565a8; text-decoration: none; }
  a:hover { color: #e2561b; text-decoration: underline; }
  .links { padding: 6px 8px 0; border-top: 1px dashed #9fcbe4; margin: 8px 6px 0; }
  .links a { margin-right: 6px; white-space: nowrap; }
</style>
</head>
<body>
<h1>用户登录</h1>
<form action="/home/do.php" method="get">
  <input type="hidden" name="ac" value="login">
  <label>用户名</label>
  <input type="text" name="username">
  <label>密码</label>
  <input type="password" name="password">
  <div class="row">
    <input class="btn" type="submit" value="登录">
    <a href="/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2&amp;&amp;ref">快速注册</a>
  </div>
</form>
<div class="links">
  <a href="/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2">注册</a>
  <a href="/home/index.php">我的空间</a>
  <a href="/home/cp.php?ac=common&amp;op=logout">退出</a>
</div>
</body>
</html>
