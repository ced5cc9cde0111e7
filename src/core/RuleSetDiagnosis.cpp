/*
 * Checks a rule-set file strictly, set by set and rule by rule, and words the first fault with its
 * place, such as set 2 "Main", rule 3 "Price". DiagnoseRuleSetFile hands each root item to
 * SetProblem through JsonFileProblem; SetProblem checks the set's name and rules, then each rule
 * against the kRuleMembers table through MemberProblem. With bForRewrite, unknown members and lone
 * surrogates count as faults too. LoadRuleSetsGuarded pairs this diagnosis with the tolerant
 * loader and reports the outcome to the guard.
 */
#include "core/RuleSetDiagnosis.h"
#include "core/Translate.h"

#include "core/FileGuard.h"
#include "core/JsonFileCheck.h"
#include "core/RuleSets.h"
#include "core/TextUtil.h"
#include "json/JsonNode.h"

#include <QFile>
#include <cmath>

namespace {

const char* KindName(TJsonNodeKind aKind)
{
    switch (aKind) {
    case nkObject: return "an object";
    case nkArray: return "an array";
    case nkBool: return "true or false";
    case nkNull: return "null";
    case nkNumber: return "a number";
    // Strings and any kind not listed above fall to the default.
    default: return "a string";
    }
}

// One expected member of a rule: its name and JSON kind, and for numbers the highest allowed code
// and the translatable text listing what each code means; MaxCode and Codes are not used for
// strings.
struct TMember {
    const char* Name;
    TJsonNodeKind Kind;
    int MaxCode;  // for numbers: allowed codes 0..MaxCode
    const char* Codes;
};

// Members are checked in this order, so a rule with several faults reports the one listed first
// here.
const TMember kRuleMembers[] = {
    {"name", nkString, 0, nullptr},
    {"qtype", nkNumber, 4, "0 XPath, 1 XQuery, 2 CSS path, 3 regular expression, 4 HTML template"},
    {"query", nkString, 0, nullptr},
    {"attr", nkString, 0, nullptr},
    {"etype", nkNumber, 3, "0 text, 1 outer HTML, 2 inner HTML, 3 any part"},
};

QString Quoted(const QString& aText)
{
    return u'"' + aText + u'"';
}

// Why a member of a rule is not acceptable; empty when it is.
QString MemberProblem(const TJsonNode& aRule, const TMember& aMember)
{
    const QString name = QString::fromLatin1(aMember.Name);
    const TJsonNode* node = aRule.Find(name);
    // The expected text is built once and reused by all three fault messages; for qtype it reads
    // "a whole number from 0 to 4 (...)".
    const QString expected = aMember.Kind == nkString
                                 ? Tr("a string")
                                 : Tr("a whole number from 0 to %1 (%2)")
                                       .arg(aMember.MaxCode)
                                       .arg(Tr(aMember.Codes));
    if (!node)
        return Tr("the member \"%1\" is missing; it must be %2").arg(name, expected);
    // A found string is quoted with its own text so the message shows the wrong value itself;
    // other kinds are named by KindName.
    const QString found = node->Kind() == nkString ? Tr("the string ") + Quoted(node->AsString())
                                                   : Tr(KindName(node->Kind()));
    if (node->Kind() != aMember.Kind)
        return Tr("\"%1\" is %2; it must be %3").arg(name, found, expected);
    if (aMember.Kind == nkNumber) {
        const double value = node->AsNumber();
        // A number passes only when it has no fractional part and lies in 0..MaxCode: for etype, 2
        // passes while 2.5, -1 and 4 fail, and the message then gives the node's Value().
        if (value != std::trunc(value) || value < 0 || value > aMember.MaxCode)
            return Tr("\"%1\" is %2; it must be %3").arg(name, node->Value(), expected);
    }
    return QString();
}

QString SetProblem(const TJsonNode& aSet, const QString& aWhere, bool bForRewrite)
{
    if (aSet.Kind() != nkObject)
        return aWhere + Tr(": a set must be an object {\"name\":...,\"rules\":[...]}, not %1")
                            .arg(Tr(KindName(aSet.Kind())));
    const TJsonNode* name = aSet.Find(QStringLiteral("name"));
    if (!name || name->Kind() != nkString)
        return aWhere + (name ? Tr(": \"name\" is %1; it must be a string")
                                    .arg(Tr(KindName(name->Kind())))
                              : Tr(": the member \"name\" is missing; it must be a string"));
    // From here on the place carries the set's name, e.g. set 1 "Main".
    const QString where = aWhere + u' ' + Quoted(name->AsString());
    if (bForRewrite) {
        QString problem = UnknownMemberProblem(aSet, {"name", "rules"});
        if (problem.isEmpty())
            problem = LoneSurrogateProblem(aSet);
        if (!problem.isEmpty())
            return where + QStringLiteral(": ") + problem;
    }
    const TJsonNode* rules = aSet.Find(QStringLiteral("rules"));
    // An object is accepted for rules as well as an array, its members walked as children by
    // position, as the loader walks them.
    if (!rules || (rules->Kind() != nkArray && rules->Kind() != nkObject))
        return where + (rules ? Tr(": \"rules\" is %1; it must be an array of rules")
                                    .arg(Tr(KindName(rules->Kind())))
                              : Tr(": the member \"rules\" is missing; it must be an array of rules"));
    for (int r = 0; r < rules->Count(); ++r) {
        const TJsonNode& rule = *rules->Child(r);
        // Rules are numbered from 1; the name is appended only when it is a string, so a rule with
        // a bad name is still placed by number and MemberProblem reports the name fault.
        QString ruleWhere = where + Tr(", rule %1").arg(r + 1);
        if (rule.Kind() != nkObject)
            return ruleWhere + Tr(": a rule must be an object, not %1")
                                   .arg(Tr(KindName(rule.Kind())));
        if (const TJsonNode* ruleName = rule.Find(QStringLiteral("name")); ruleName && ruleName->Kind() == nkString)
            ruleWhere += u' ' + Quoted(ruleName->AsString());
        for (const TMember& member : kRuleMembers) {
            const QString problem = MemberProblem(rule, member);
            if (!problem.isEmpty())
                return ruleWhere + QStringLiteral(": ") + problem;
        }
        // Unknown members and lone surrogates are checked only after the known members pass, so a
        // type fault is reported first.
        if (bForRewrite) {
            QString problem = UnknownMemberProblem(rule, {"name", "qtype", "query", "attr", "etype"});
            if (problem.isEmpty())
                problem = LoneSurrogateProblem(rule);
            if (!problem.isEmpty())
                return ruleWhere + QStringLiteral(": ") + problem;
        }
    }
    return QString();
}

}  // namespace

// The syntax template adds the file's required shape after the parser's message.
QString DiagnoseRuleSetFile(const QString& aFileName, bool bForRewrite)
{
    return JsonFileProblem(aFileName,
                           Tr("not valid JSON (%1); the file must be an array of sets "
                              "[{\"name\":...,\"rules\":[...]}, ...]"),
                           [bForRewrite](const TJsonNode& aSet, int aNumber) {
                               return SetProblem(aSet, Tr("set %1").arg(aNumber), bForRewrite);
                           });
}

void LoadRuleSetsGuarded(TScrapRuleSets& aSets, const QString& aFileName, TFileGuard& aGuard)
{
    QString problem;
    // An absent file leaves the problem empty, so the guard counts it as whole; a load that fails
    // with no diagnosed fault still gets a message, so an incomplete read always reaches the guard
    // with one.
    if (QFile::exists(aFileName)) {
        problem = DiagnoseRuleSetFile(aFileName, true);
        if (!aSets.LoadFromFile(aFileName) && problem.isEmpty())
            problem = Tr("the file was not read completely");
    }
    // The guard gets the bytes these sets would write back, taken after the load.
    aGuard.Loaded(aFileName, problem, aSets.FileBytes());
}
