#include "rules/rip_sample.h"

namespace RipSample {

// The sample page of the rule window, in code page 932 with CR LF line ends: the same
// bytes as data/rip.txBefore.html. It links at every depth, carries absolute links with
// a fragment and an encoded query, an ftp and an https link, six mail links, two images,
// two frames, message-board links, a search-service jump and an onclick address, so that
// every rule of the catalogue has something to find.
static const char kBytes[] =
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
    "<title>\x83\x8b\x81[\x83\x8b\x8c\xa9\x96{\x83y\x81[\x83W</title>\r\n"
    "</head>\r\n"
    "<frameset cols=\"30%,*\">\r\n"
    "<frame src=\"menu.html\" name=\"menu\">\r\n"
    "<frame src=\"top.html\" name=\"main\">\r\n"
    "</frameset>\r\n"
    "<body>\r\n"
    "<h1>\x92\x8a\x8fo\x83\x8b\x81[\x83\x8b\x82\xcc\x8c\xa9\x96{</h1>\r\n"
    "<p>Relative links:\r\n"
    "<a href=\"../../a4.html\">a4</a>\r\n"
    "<a href=\"../a3.html\">a3</a>\r\n"
    "<a href=\"./a2.html\">a2</a>\r\n"
    "<a href=\"/a1.html\">a1</a>\r\n"
    "<a href=\"a0.html\">a0</a>\r\n"
    "<a href=\"link/links.html\">links</a>\r\n"
    "</p>\r\n"
    "<p>Absolute links:\r\n"
    "<a href=\"http://www.example.jp/index.html#top\">top</a>\r\n"
    "<a href=\"http://www.example.jp/cgi/find.cgi?q=%93%fa%96%7b\">find</a>\r\n"
    "<a href=\"https://secure.example.jp/login.html\">login</a>\r\n"
    "<a href=\"ftp://ftp.example.jp/pub/file.zip\">ftp</a>\r\n"
    "<a HREF=\"http://bbs.example.jp/board/index.html\">bbs</a>\r\n"
    "<a href=\"http://www.example.jp/board/list.html\">board</a>\r\n"
    "<a href=\"http://search.example.jp/jump.cgi?DEST=http://www.example.co.jp/result.html\">result</a>\r\n"
    "</p>\r\n"
    "<p>Mail:\r\n"
    "<a href=\"mailto:info@example.jp\">info</a>\r\n"
    "<a href=\"mailto:webmaster@example.jp?subject=rip\">webmaster</a>\r\n"
    "<a href=\"mailto:sales@example.jp,support@example.jp\">sales</a>\r\n"
    "<a href=\"MAILTO:user@mail.example.jp\">user</a>\r\n"
    "<a href=\"mailto:a@b.jp\">short</a>\r\n"
    "<a href=\"mailto:\">empty</a>\r\n"
    "</p>\r\n"
    "<p><img src=\"image.jpg\" alt=\"jpg\"> <img SRC=\"http://img.example.jp/image.gif\"></p>\r\n"
    "<form action=\"/cgi/search.cgi\">\r\n"
    "<input type=\"button\" value=\"go\" onclick=\"location.href='http://www.example.jp/jump.html'\">\r\n"
    "</form>\r\n"
    "</body>\r\n"
    "</html>\r\n";

QByteArray Bytes()
{
    return QByteArray::fromRawData(kBytes, sizeof(kBytes) - 1);
}

} // namespace RipSample
