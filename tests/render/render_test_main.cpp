#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The rendering tests start a real browser; nothing it sends may leave the
// machine. The program runs itself again in a network namespace of its own
// with only loopback up (as root; otherwise as a mapped user). Where
// namespaces are not available the tests skip (RenderFixture.h says why).
namespace {

constexpr const char* kInsideVariable = "TOLLMARSH_RENDER_NETNS";

void RunInOwnNetwork(int argc, char** argv)
{
    if (std::getenv(kInsideVariable))
        return;
    const bool root = ::geteuid() == 0;
    const std::string flags = root ? "-n" : "-rn";
    const std::string probe = "unshare " + flags + " sh -c 'ip link set lo up' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        ::setenv(kInsideVariable, "unavailable", 1);
        return;
    }
    ::setenv(kInsideVariable, "1", 1);
    std::vector<const char*> args{"unshare", flags.c_str(), "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\""};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", const_cast<char* const*>(args.data()));
    ::setenv(kInsideVariable, "unavailable", 1);  // exec failed: run here, the tests skip
}

}  // namespace

int main(int argc, char** argv)
{
    RunInOwnNetwork(argc, argv);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
