// The strict reading of the proxies file: everything that a load would not
// read, or a save would write back changed, is a fault with its place.

#include "proxies/ProxiesFileCheck.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

// Each case writes its bytes as proxies.json in one temporary folder and runs DiagnoseProxiesFile
// on that path. An empty result means the file passed. Otherwise only a fragment of the fault text
// is matched, so the wording around the place and the reason may change without breaking a case.
TEST(ProxiesFileCheck, FaultsThatWouldLoseOrChangeAProxyAreNamed)
{
    // A null Fragment marks a file that must pass. The first case has the shape a save writes, and
    // a port of 70000 passes because it is kept as it is. Faults in bytes that do not parse carry
    // a line and a column; faults in entries carry a proxy number counted from 1.
    const struct {
        const char* Name;
        QByteArray Text;
        const char* Fragment;  // none: no fault
    } cases[] = {
        {"written by the program", "\xEF\xBB\xBF[\r\n  {\"host\": \"192.0.2.1\", \"port\": 3128, \"userandpsw\": \"u:p\"}\r\n]\r\n", nullptr},
        {"a port out of range is kept as it is", "[{\"host\":\"h\",\"port\":70000,\"userandpsw\":\"\"}]", nullptr},
        {"truncated", "[{\"host\":\"h\",\"port\":3", "line 1, column 22: not valid JSON"},
        {"invalid UTF-8", "[{\"host\":\"h\xff\",\"port\":1,\"userandpsw\":\"\"}]", "line 1, column 12: the file is not UTF-8"},
        {"unknown member", "[{\"host\":\"h\",\"port\":1,\"userandpsw\":\"\",\"note\":\"office\"}]",
         "proxy 1: the member \"note\" is not known"},
        {"lone surrogate", "[{\"host\":\"h\",\"port\":1,\"userandpsw\":\"\\udc00x\"}]",
         "proxy 1: \"userandpsw\" holds half of a surrogate pair (\\udc00)"},
        {"fractional port", "[{\"host\":\"h\",\"port\":80.5,\"userandpsw\":\"\"}]", "\"port\" is 80.5"},
        {"port as text", "[{\"host\":\"h\",\"port\":\"80\",\"userandpsw\":\"\"}]", "\"port\" must be a whole number"},
        {"port beyond any int", "[{\"host\":\"h\",\"port\":1e10,\"userandpsw\":\"\"}]", "it must be a whole number"},
        {"missing host", "[{\"port\":1,\"userandpsw\":\"\"}]", "\"host\" must be a string"},
        {"not an object", "[{\"host\":\"h\",\"port\":1,\"userandpsw\":\"\"}, 7]", "proxy 2: a proxy must be an object"},
    };
    TTestFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString problem = DiagnoseProxiesFile(folder.Write("proxies.json", c.Text));
        if (!c.Fragment)
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.Fragment))) << problem.toStdString();
    }
}
