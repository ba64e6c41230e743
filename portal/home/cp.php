<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>已退出登录</title>
<style>
  body {
    margin: 0; font: 12px/1.6 "WenQuanYi Micro Hei", sans-serif; color: #263238;
    background: linear-gradient(#eaf6fc, #cfeaf7); text-align: center; padding-top: 40px;
  }
  a { color: #1565a8; text-decoration: none; }
  a:hover { color: #e2561b; text-decoration: underline; }
</style>
</head>
<body>
<p>您已安全退出。</p>
<p><a href="/home/loginstatus.php">重新登录</a></p>
</body>
</html>
