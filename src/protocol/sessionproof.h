#pragma once

#include <QString>

// Signing a connection in (docs/protocol.md, "Signing in"): the proof that the caller knows
// the user's password, bound to the server's one-time challenge, the machine and the user.
// The password itself never travels.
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

// Lower-case hex HMAC-SHA256 keyed with the password (UTF-8) over
// challenge + "\n" + machine + "\n" + user.
QString make(const QString &challenge, const QString &machine, const QString &user,
             const QString &password);

// Compares in time independent of where the texts differ.
bool matches(const QString &expected, const QString &given);

}  // namespace SessionProof
