// Copying one receiver's set-up to another: a profile saved from a simulated Dunel, changed by
// hand first so that the copy is visible, applied to a simulated Ardel, and saved again from
// there. A receiver whose older firmware keeps the short network record cannot hold every
// value: apply says which and exits with its own code.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cli_harness.h"

namespace dunel::cli::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The profile without its comment header (model, machine number, date differ by receiver).
std::string sectionsOf(const std::string& profile) {
    std::istringstream in(profile);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind('#', 0) != 0) out += line + '\n';
    return out;
}

void expectOk(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.exitCode, 0) << what << "\nstdout: " << r.out << "\nstderr: " << r.err;
}

// Values unlike the simulator's defaults in every section.
void changeEverySection(const SimReceiver& rx) {
    expectOk(rx.run({"static", "set", "--interval", "15", "--cutoff", "20", "--prefix", "7",
                     "--file-sn", "042"}),
             "static set");
    expectOk(rx.run({"network", "set", "--apn", "FIELDNET", "--server-ip", "10.1.2.3",
                     "--server-port", "2101", "--vrs-user", "crew7", "--domain", "rtk.example.org",
                     "--use-domain", "true"}),
             "network set");
    expectOk(rx.run({"vpn", "set", "--user", "fleet", "--password", "s3cret"}), "vpn set");
    expectOk(rx.run({"radio", "connect"}), "radio connect");
    expectOk(rx.run({"radio", "channels", "set", "--channel", "3=461.050", "--channel",
                     "5=462.125/463.250", "--yes"}),
             "radio channels set");
    expectOk(rx.run({"radio", "rate", "set", "9600", "--yes"}), "radio rate set");
}

TEST(ProfileFleet, ProfileFromADunelAppliedToAnArdelCopiesEverySection) {
    SimReceiver source({"--model", "dunel"});
    SimReceiver target({"--model", "ardel", "--machine", "7100042"});
    ASSERT_TRUE(source.started() && target.started());
    changeEverySection(source);

    sim::test::TempDir dir;
    const std::string saved = dir.file("source.toml");
    expectOk(source.run({"config", "save", saved}), "save from the Dunel");
    const std::string profile = readFile(saved);
    EXPECT_NE(profile.find("model: Dunel"), std::string::npos) << profile;
    for (const char* value : {"interval = 15", "'FIELDNET'", "'fleet'", "'461.050'", "9600"})
        EXPECT_NE(profile.find(value), std::string::npos) << value << " missing in\n" << profile;

    expectOk(target.run({"radio", "connect"}), "radio connect on the Ardel");
    const RunResult applied = target.run({"config", "apply", "--yes", saved});
    expectOk(applied, "apply to the Ardel");

    const std::string copy = dir.file("copy.toml");
    expectOk(target.run({"config", "save", copy}), "save from the Ardel");
    const std::string copied = readFile(copy);
    EXPECT_NE(copied.find("model: Ardel"), std::string::npos) << copied;
    EXPECT_NE(copied.find("7100042"), std::string::npos) << copied;
    EXPECT_EQ(sectionsOf(copied), sectionsOf(profile));
}

TEST(ProfileFleet, ValuesAnOlderReceiverCannotHoldAreReportedAsDifferences) {
    SimReceiver source({"--model", "dunel"});
    SimReceiver older({"--model", "ardel", "--firmware", "12"});
    ASSERT_TRUE(source.started() && older.started());
    sim::test::TempDir dir;
    const std::string saved = dir.file("source.toml");
    expectOk(source.run({"config", "save", saved}), "save");

    int rc = -1;
    const auto doc = older.runJson({"config", "apply", "--yes", saved}, &rc);
    EXPECT_EQ(rc, 7);
    ASSERT_TRUE(doc.is_object()) << "not one JSON document";
    EXPECT_EQ(doc.value("ok", true), false);
    std::set<std::string> keys;
    for (const auto& d : doc.at("differences")) {
        EXPECT_EQ(d.at("section"), "network");
        keys.insert(d.at("key").get<std::string>());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"domain", "use_domain"}));
}

}  // namespace
}  // namespace dunel::cli::test
