// The rule engine: any rule of the catalogue (and names that are none) over arbitrary
// input, output and page URL.
#include "fuzz_support.h"

#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"
#include "util/lib_string.h"

#include <QStringList>

using FuzzSupport::Check;

namespace {

QStringList &RuleNames()
{
    static QStringList names;
    return names;
}

} // namespace

static void Prepare()
{
    // "[RIP xURL]" reads the exclusion list.
    FuzzSupport::WriteFile(QStringLiteral("lst/xURL.lst"), "banner\r\nad.example\r\n.cgi?\r\n");
    // The combo's items as the window offers them, then names the engine does not know.
    RuleNames() = RipModel::instance()->cmdList();
    Check(RuleNames().size() == 22, "the catalogue has 22 items");
    RuleNames() << QStringLiteral("") << QStringLiteral("[") << QStringLiteral("]")
                << QStringLiteral("[TITLE]") << QStringLiteral("[title")
                << QStringLiteral("title]") << QStringLiteral("[href URLr link")
                << QStringLiteral("[[title]]") << QStringLiteral("[URL up ]")
                << QStringLiteral("コマンド");
}

static void Input(FuzzSupport::Reader &in)
{
    const QStringList &names = RuleNames();
    const QString rule = names.at(in.Byte() % names.size());
    const int mode = in.Byte();
    const QString input = FuzzSupport::Text(in.Piece(), mode);
    const QString output = FuzzSupport::Text(in.Piece(), mode >> 2);
    const QString url = FuzzSupport::Text(in.Rest(), mode >> 4);

    const QString result = Lib_ripHTML::RunRule(rule, url, input, output);
    RipModel *model = RipModel::instance();
    Check(model->txAfter() == result, "RunRule returns the output box");
    Check(model->panel(2) == QString::number(Lib_string::LineCount(result)),
          "panel 2 counts the output's lines");
    // A second run with all fields as they stand must not fail either.
    Lib_ripHTML::RunRule();
}

GATHRO_FUZZ_TARGET(Prepare, Input)
