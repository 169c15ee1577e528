#include "platform/runtime/Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace tovelin::platform {
namespace {

struct Service {
    virtual ~Service() = default;
    virtual std::string name() const { return "real"; }
    static std::shared_ptr<Service> shared() {
        return Registry::instance<Service>([] {
            ++created;
            return std::make_shared<Service>();
        });
    }
    static inline int created = 0;
};

struct FakeService : Service {
    std::string name() const override { return "fake"; }
};

// Asks for Service while it is being created, as a manager asks for the services it owns.
struct Owner {
    std::shared_ptr<Service> service = Service::shared();
    static std::shared_ptr<Owner> shared() {
        return Registry::instance<Owner>([] { return std::make_shared<Owner>(); });
    }
};

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Registry::reset();
        Service::created = 0;
    }
    void TearDown() override { Registry::reset(); }
};

TEST_F(RegistryTest, CreatesOnFirstUseOnlyAndKeepsTheInstance) {
    EXPECT_EQ(Registry::find<Service>(), nullptr);
    auto first = Service::shared();
    EXPECT_EQ(Service::created, 1);
    EXPECT_EQ(Service::shared(), first);
    EXPECT_EQ(Service::created, 1);
}

TEST_F(RegistryTest, AnInstalledFakeIsUsedInsteadOfTheFactory) {
    Registry::install<Service>(std::make_shared<FakeService>());
    EXPECT_EQ(Service::shared()->name(), "fake");
    EXPECT_EQ(Service::created, 0);
}

TEST_F(RegistryTest, AFactoryMayAskForOtherInstances) {
    auto owner = Owner::shared();
    EXPECT_EQ(owner->service, Service::shared());
}

TEST_F(RegistryTest, ResetDropsInstancesButLeavesWeakHoldersSafe) {
    std::weak_ptr<Service> weak = Service::shared();
    Registry::reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_NE(Service::shared(), nullptr);
    EXPECT_EQ(Service::created, 2);
}

}  // namespace
}  // namespace tovelin::platform
