#include "app/win_status_texts.h"

#include "util/translation.h"

#include <QCoreApplication>

namespace {
// Seen by lupdate: every status text of the fetch and the walk, as the core writes it.
[[maybe_unused]] const char *const kTexts[] = {
    QT_TRANSLATE_NOOP("StatusTexts", "1:IPアドレスを調べています"),
    QT_TRANSLATE_NOOP("StatusTexts", "2:IPアドレスを見つけました"),
    QT_TRANSLATE_NOOP("StatusTexts", "3:ホストコンピュータとの接続処理を行っています"),
    QT_TRANSLATE_NOOP("StatusTexts", "4:ホストコンピュータと正常に接続しました"),
    QT_TRANSLATE_NOOP("StatusTexts", "5:ホストコンピュータに要求を送信しています"),
    QT_TRANSLATE_NOOP("StatusTexts", "6:要求を正常に送信しました"),
    QT_TRANSLATE_NOOP("StatusTexts", "11:通信エラーが発生しました"),
    QT_TRANSLATE_NOOP("StatusTexts", "12:データが受信されました"),
    QT_TRANSLATE_NOOP("StatusTexts", "漢字コードJIS,EUC→SJISに変換します"),
    QT_TRANSLATE_NOOP("StatusTexts", "完了"),
    QT_TRANSLATE_NOOP("StatusTexts", "ｲﾝﾀｰﾈｯﾄｱｸｾｽ中"),
    QT_TRANSLATE_NOOP("StatusTexts", "ﾍﾟｰｼﾞ全体からURLを抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "相対ﾊﾟｽのURLを抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "絶対ﾊﾟｽのURLを抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "JavaのPopUpｳｲﾝﾄﾞｳのURLを抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "ﾊｲﾊﾟｰﾘﾝｸになっていない絶対ﾊﾟｽのURLを抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "下位の階層のみ抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "同じﾄﾞﾒｲﾝｻｰﾊﾞｰ内のみ抽出、巡回"),
    QT_TRANSLATE_NOOP("StatusTexts", "巡回ﾌｧｲﾙに追加"),
    QT_TRANSLATE_NOOP("StatusTexts", "ﾊｲﾊﾟｰﾘﾝｸになっていないﾀｰｹﾞｯﾄを抽出"),
    QT_TRANSLATE_NOOP("StatusTexts", "ReGetﾌｧｲﾙに追加する"),
    QT_TRANSLATE_NOOP("StatusTexts", "終了"),
};
} // namespace

namespace StatusTexts {

QString Shown(const QString &text)
{
    // The walk writes a panel about ten times a page: no look-up while Japanese is shown.
    if (!Translation::EnglishInstalled() || text.isEmpty())
        return text;
    const QString whole = QCoreApplication::translate("StatusTexts", text.toUtf8().constData());
    if (whole != text)
        return whole;
    // A failed fetch adds its reason: "11:通信エラーが発生しました (time-out)".
    const qsizetype reason = text.indexOf(QLatin1String(" ("));
    if (reason <= 0)
        return text;
    return QCoreApplication::translate("StatusTexts", text.left(reason).toUtf8().constData()) + text.mid(reason);
}

} // namespace StatusTexts
