// The connection file and what is said about a connection: no server needed.
#include <QFile>
#include <gtest/gtest.h>

#include "pgstore.h"
#include "testsupport.h"

using quillon::pg::PgError;
using namespace quillon::pg;

namespace {

QString writeConnFile(const quillon::test::ScratchDir& dir, const QByteArray& text, QFileDevice::Permissions perms) {
  const QString path = connFilePath(dir.path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  f.close();
  EXPECT_TRUE(QFile::setPermissions(path, perms));
  return path;
}

PgError::Kind refusal(const QString& path, QString* message = nullptr) {
  try {
    readConnFile(path);
  } catch (const PgError& e) {
    if (message) *message = e.message();
    return e.kind();
  }
  ADD_FAILURE() << "accepted " << qPrintable(path);
  return PgError::Kind::Server;
}

const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const auto everyone = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

}  // namespace

TEST(ConnFile, SitsBesideTheRecordsFileOfTheFolder) {
  EXPECT_EQ(connFilePath("/srv/unit"), "/srv/unit/info.pgconn");
}

TEST(ConnFile, ReadsEitherFormSkippingCommentsEvenWhenOthersMayReadIt) {
  quillon::test::ScratchDir dir;
  const QString path = writeConnFile(
      dir, "# the unit's server\n\n  host=db.example port=5433\n dbname=quillon user=clerk1 sslmode=require\n", everyone);
  EXPECT_EQ(readConnFile(path), "host=db.example port=5433 dbname=quillon user=clerk1 sslmode=require");
  writeConnFile(dir, "postgresql://clerk1@db.example:5433/quillon?sslmode=verify-full\n", everyone);
  EXPECT_EQ(readConnFile(path), "postgresql://clerk1@db.example:5433/quillon?sslmode=verify-full");
}

TEST(ConnFile, RefusesAPasswordWhateverTheFileModeAndSaysSoLouderWhenOthersCanReadIt) {
  quillon::test::ScratchDir dir;
  QString msg;
  const QString path = writeConnFile(dir, "host=db.example dbname=quillon user=clerk1 password=s3cret\n", ownerOnly);
  EXPECT_EQ(refusal(path, &msg), PgError::Kind::Refused);
  EXPECT_TRUE(msg.contains("~/.pgpass")) << qPrintable(msg);
  EXPECT_FALSE(msg.contains("s3cret")) << qPrintable(msg);
  EXPECT_FALSE(msg.contains("Other users")) << qPrintable(msg);

  // The URI form hides the password inside the authority.
  writeConnFile(dir, "postgresql://clerk1:s3cret@db.example/quillon\n", everyone);
  EXPECT_EQ(refusal(path, &msg), PgError::Kind::Refused);
  EXPECT_TRUE(msg.contains("Other users can read this file")) << qPrintable(msg);
  EXPECT_FALSE(msg.contains("s3cret")) << qPrintable(msg);
}

TEST(ConnFile, RefusesWhatIsNoConnectionString) {
  quillon::test::ScratchDir dir;
  const QString path = writeConnFile(dir, "# nothing but a comment\n", ownerOnly);
  EXPECT_EQ(refusal(path), PgError::Kind::Refused);
  writeConnFile(dir, "host=db.example nosuchkey=1\n", ownerOnly);
  EXPECT_EQ(refusal(path), PgError::Kind::Refused);
  EXPECT_EQ(refusal(dir.file("absent.pgconn")), PgError::Kind::Refused);
}

TEST(ConnDescription, NamesServerDatabaseAndUserButNeverThePassword) {
  const QString d = describeConnInfo("postgresql://clerk1:s3cret@db.example:5433/quillon?sslmode=require");
  EXPECT_EQ(d, "database quillon on db.example:5433 as clerk1");
  EXPECT_TRUE(describeConnInfo("host=/var/run/postgresql dbname=quillon user=clerk1")
                  .startsWith("database quillon on the local server (socket in /var/run/postgresql)"));
}

TEST(ConnDescription, AnUnreachableServerIsNamedInTheFailure) {
  // Port 1 on the loopback: refused at once, nothing listens there.
  PgStore store("host=127.0.0.1 port=1 dbname=quillon user=clerk1 connect_timeout=5");
  try {
    store.open();
    FAIL() << "connected to port 1";
  } catch (const PgError& e) {
    EXPECT_EQ(e.kind(), PgError::Kind::Unreachable);
    EXPECT_TRUE(e.message().contains("database quillon on 127.0.0.1:1 as clerk1")) << qPrintable(e.message());
  }
  EXPECT_FALSE(store.isOpen());
  // A connection string with a password is refused before anything is sent.
  PgStore withPassword("host=127.0.0.1 port=1 password=s3cret");
  try {
    withPassword.open();
    FAIL() << "a password was sent";
  } catch (const PgError& e) {
    EXPECT_EQ(e.kind(), PgError::Kind::Refused);
    EXPECT_FALSE(e.message().contains("s3cret"));
  }
}

// Refused before anything is sent: no server needs to be there.
TEST(ConnSecurity, AnotherMachineAskedForWithLessThanACheckedCertificateIsRefusedWithTheFix) {
  for (const char* mode : {"disable", "allow", "prefer", "require", "verify-ca"}) {
    PgStore store(QStringLiteral("host=db.example dbname=quillon sslmode=%1").arg(mode));
    try {
      store.open();
      ADD_FAILURE() << "connected with sslmode=" << mode;
    } catch (const PgError& e) {
      EXPECT_EQ(e.kind(), PgError::Kind::Refused) << mode;
      EXPECT_TRUE(e.message().contains("db.example")) << qPrintable(e.message());
      EXPECT_TRUE(e.message().contains("sslmode=verify-full")) << qPrintable(e.message());
      EXPECT_TRUE(e.message().contains("root.crt")) << qPrintable(e.message());
    }
  }
  // One remote host in a list of several is enough.
  EXPECT_TRUE(serverPlace("host=localhost,db.example sslmode=require").remote);
  // The machine itself may be reached any way: a socket folder, the loopback.
  for (const char* local : {"host=/var/run/postgresql", "host=localhost", "host=127.0.0.1", "host=::1",
                            "hostaddr=127.0.0.1"})
    EXPECT_FALSE(serverPlace(QString(local) + " sslmode=disable").remote) << local;
  // The name decides, not the address it is reached at (a tunnel, a test).
  EXPECT_TRUE(serverPlace("host=db.example hostaddr=127.0.0.1").remote);
}
