#!/usr/bin/env python3
# Writes the small test site and the expected list files of the crawl end-to-end test.
# The expected rows below were worked out by hand from the crawl's rules; this script
# only lays them out as bytes. PPPPP stands for the server's five-digit port.
import os

H = "http://127.0.0.1:PPPPP"
K = "漢" * 55
here = os.path.dirname(os.path.abspath(__file__))

pages = {
    "site/index.html": ("cp932", f"""<html><head><title>トップページ</title></head>
<body>
<p>日本語のテスト</p>
<a href="a.html">A</a>
<a href="sub/b.html">B</a>
<a href="{H}/site/c.html#top">C</a>
<a href="../out.html">外</a>
<img src="pic/logo.gif">
<a href="pic/p1.jpg">写真</a>
<a href="{H}/files/f1.zip">zip</a>
<a href="a.html">A again</a>
<a href="x/excluded.html">X</a>
<a href="kanji12/{K}.html">漢字</a>
<a href="long/{'a' * 130}.html">long</a>
<a href="frames.html">F</a>
<a href="ftp://127.0.0.1/x.zip">ftp</a>
</body></html>
"""),
    "site/a.html": ("euc_jp", """<html><head><title>エーのページ</title></head>
<body><p>日本語</p>
<a href="b2.html">b2</a>
<a href="../files/test.lzh">lzh</a>
</body></html>
"""),
    "site/sub/b.html": ("iso2022_jp", """<html><head><title>ビーのページ</title></head>
<body><p>日本語</p>
<a href="../a.html">a</a>
<a href="deep.html">deep</a>
<a href="p3.JPG">写真</a>
</body></html>
"""),
    "site/c.html": ("utf-8", """<html><head><title>シーのページ</title></head>
<body><p>日本語</p>
<a href="http://127.0.0.2:PPPPP/other.html">other</a>
<a href="c2.html">c2</a>
<a href="c.zip">zip</a>
</body></html>
"""),
    "out.html": ("cp932", """<html><head><title>外のページ</title></head>
<body><a href="in/o.jpg">写真</a></body></html>
"""),
    "site/frames.html": ("utf-8", f"""<html><head><title>フレーム</title></head>
<frameset cols="50%,50%"><frame src="top.html"><frame src="{H}/site/menu.html"></frameset>
</html>
"""),
    "site/menu.html": ("cp932", """<html><head><title>メニュー</title></head>
<body><a href="m.jpg">絵</a></body></html>
"""),
    "site/top.html": ("ascii", """<html><head><title>top</title></head><body>top</body></html>
"""),
    "site/b2.html": ("cp932", """<html><head><title>ビー２</title></head>
<body><a href="b3.html">b3</a><a href="b2.jpg">絵</a></body></html>
"""),
    "site/sub/deep.html": ("ascii", """<html><head><title>deep</title></head>
<frameset><frame src="deepframe.html"></frameset></html>
"""),
    "site/sub/deepframe.html": ("ascii", """<html><body><a href="df.jpg">df</a></body></html>
"""),
    "site/c2.html": ("ascii", """<html><body>c2</body></html>
"""),
}
binaries = ["site/pic/p1.jpg", "files/f1.zip", "files/test.lzh", "site/sub/p3.JPG", "in/o.jpg",
            "site/c.zip", "site/m.jpg", "site/b2.jpg", "site/sub/df.jpg"]

os.makedirs(os.path.join(here, "site"), exist_ok=True)
for path, (codec, text) in pages.items():
    full = os.path.join(here, "site", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode(codec))
for path in binaries:
    full = os.path.join(here, "site", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0 binary body of " + path.encode() + b"\r\n")

def record(status, level, url):
    u = url.encode("cp932")
    return status.encode() + str(level).encode().ljust(4) + u.ljust(135) + b" " * 18 + b"\r\n"

def table(rows):
    # An address longer than the URL field is not cut into another one: it stays out.
    return b"".join(record("5", level, url) for level, url in rows if len(url.encode("cp932")) <= 135)

HEADER = b"; Created by ReGet Free (jp) version 1.6 (build 447)\r\n"
CKDIR = "c:\\My Downloads\\pic"

def queue(entries):
    out = HEADER
    for target, referer in entries:
        path = target.replace("http://", "").replace("/", "\\").replace(":", "x")
        store = path[: path.rfind("\\") + 1]
        lines = [";", "Info=", "RefererStr=" + referer, "StoreIn=" + CKDIR + "\\" + store, "SaveAs=",
                 "Advanced=0", "Login=0", "Password=", "UserName=", "_RemoteFileSize=-1", "_State=0",
                 "_RealFileName=" + CKDIR + "\\" + path, "Url=" + target]
        out += ("\r\n".join(lines) + "\r\n").encode("cp932")
    return out

S = H + "/site/"
level1_rows = [
    (0, S + "index.html"),
    (1, S + "a.html"), (1, S + "sub/b.html"), (1, H + "/out.html"), (1, S + "pic/p1.jpg"),
    (1, S + "kanji12/" + K + ".html"), (1, S + "frames.html"), (1, S + "c.html"), (1, H + "/files/f1.zip"),
    (1, S + "menu.html"), (1, S + "top.html"),
]
level1_queue = [
    (S + "pic/p1.jpg", S + "index.html"), (H + "/files/f1.zip", S + "index.html"),
    (H + "/files/test.lzh", S + "a.html"),
    (S + "sub/p3.JPG", S + "sub/b.html"),
    (H + "/in/o.jpg", H + "/out.html"),
    (S + "c.zip", S + "c.html"),
    (S + "m.jpg", S + "menu.html"),
]
level2_rows = [
    (0, S + "index.html"),
    (1, S + "a.html"), (1, S + "sub/b.html"), (1, H + "/out.html"), (1, S + "pic/p1.jpg"),
    (1, S + "kanji12/" + K + ".html"), (1, S + "frames.html"), (1, S + "c.html"), (1, H + "/files/f1.zip"),
    (2, S + "b2.html"), (2, H + "/files/test.lzh"),
    (2, S + "sub/deep.html"), (2, S + "sub/p3.JPG"),
    (2, H + "/in/o.jpg"),
    (1, S + "menu.html"), (1, S + "top.html"),
    (2, S + "c2.html"), (2, S + "c.zip"), (2, "http://127.0.0.2:PPPPP/other.html"),
    (2, S + "sub/deepframe.html"),
    (2, S + "m.jpg"),
]
level2_queue = [
    (S + "pic/p1.jpg", S + "index.html"), (H + "/files/f1.zip", S + "index.html"),
    (H + "/files/test.lzh", S + "a.html"),
    (S + "sub/p3.JPG", S + "sub/b.html"),
    (H + "/in/o.jpg", H + "/out.html"),
    (S + "c.zip", S + "c.html"),
    (S + "b2.jpg", S + "b2.html"),
    (S + "m.jpg", S + "menu.html"),
    (S + "sub/df.jpg", S + "sub/deepframe.html"),
]
cases = {
    "level0": ([(0, S + "index.html")],
               [(S + "pic/p1.jpg", S + "index.html"), (H + "/files/f1.zip", S + "index.html")]),
    "level1": (level1_rows, level1_queue),
    "level2": (level2_rows, level2_queue),
    "low1": ([
        (0, S + "index.html"),
        (1, S + "a.html"), (1, S + "sub/b.html"), (1, S + "pic/p1.jpg"),
        (1, S + "kanji12/" + K + ".html"), (1, S + "frames.html"), (1, S + "c.html"),
        (1, S + "menu.html"), (1, S + "top.html"),
    ], [
        (S + "pic/p1.jpg", S + "index.html"),
        (S + "sub/p3.JPG", S + "sub/b.html"),
        (S + "c.zip", S + "c.html"),
        (S + "m.jpg", S + "menu.html"),
    ]),
    "low2": ([r for r in level2_rows if "127.0.0.2" not in r[1]], level2_queue),
}
for name, (rows, entries) in cases.items():
    d = os.path.join(here, "expected", name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "URL.lst"), "wb") as f:
        f.write(table(rows))
    with open(os.path.join(d, "def.wrg"), "wb") as f:
        f.write(queue(entries))
