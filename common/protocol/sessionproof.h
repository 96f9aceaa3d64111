#pragma once

#include <QString>

// Signing a connection in (docs/protocol.md, "Signing in"): the method names, the answers,
// the case rule of names and passwords. The exchange itself is SCRAM-SHA-256 (scram.h).
namespace SessionProof {

inline constexpr const char *kChallengeMethod = "Session.Challenge";
inline constexpr const char *kSignInMethod = "Session.SignIn";

// Answers of a sign-in.
inline constexpr int kSignedIn = 1;
inline constexpr int kInactive = 2;  // right credentials, but the user may not log in

// The refusal of a wrong machine, name or password, as the server words it.
inline constexpr const char *kWrongCredentials = "Kullanıcı adı veya şifre hatalı.";

// The one case rule of login names and passwords: the login dialog's fields force upper
// case, and every other way in (add-user, telvin-call, tests) goes through the same rule.
QString loginCase(const QString &text);

// Compares in time independent of where the texts differ.
bool matches(const QString &expected, const QString &given);

}  // namespace SessionProof
