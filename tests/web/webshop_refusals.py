#!/usr/bin/env python3
"""The web shop refuses what the caller may not do: a dealer without web access, a wrong
password, a representative, a forged or ended session, a post without the session's CSRF
token, and another dealer's order. Plain HTTP against a real telvin-server."""

import argparse
import os
import re
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shopserver import Browser, ShopServer  # noqa: E402

ARGS = None
WRONG = "Kullanıcı adı veya şifre hatalı."


def session_cookie(headers):
    return [c for c in headers.get_all("Set-Cookie") or [] if c.startswith("telvin_m=")]


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shop = ShopServer(ARGS.server, ARGS.call)
        shop = cls.shop
        shop.command("web-access", "demo", "on")
        shop.command("add-user", "BAYI2", "5678", "--account", "2")
        shop.command("register-machine", "BAYI2-PC", "BAYI2")
        shop.command("web-access", "BAYI2", "on")
        shop.command("add-user", "KAPALI", "5678", "--account", "3")
        shop.command("web-access", "SATICI1", "on")

    @classmethod
    def tearDownClass(cls):
        cls.shop.stop()

    def signed_in(self, user="DEMO", password="1234"):
        b = Browser(self.shop.base)
        status, headers, _ = b.sign_in(user, password)
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/m/ara")
        return b

    def test_sign_in_refusals(self):
        cases = [
            ("wrong password", "DEMO", "9999", WRONG),
            ("unknown user", "YOKBOYLE", "1234", WRONG),
            ("no web access", "KAPALI", "5678", "web erişimi açılmamış"),
            ("representative", "SATICI1", "1234", "bayilerimiz içindir"),
        ]
        for name, user, password, message in cases:
            with self.subTest(name):
                b = Browser(self.shop.base)
                status, headers, body = b.sign_in(user, password)
                self.assertEqual(status, 403)
                self.assertIn(message, body)
                self.assertEqual(session_cookie(headers), [])
                status, headers, _ = b.request("/m/sepet")
                self.assertEqual((status, headers["Location"]), (303, "/m/giris"))

    def test_sign_in_needs_the_forms_token(self):
        b = Browser(self.shop.base)
        b.csrf("/m/giris")
        status, headers, body = b.request("/m/giris",
                                          {"csrf": "uydurma", "adi": "DEMO", "sifre": "1234"})
        self.assertEqual(status, 403)
        self.assertEqual(session_cookie(headers), [])
        fresh = Browser(self.shop.base)  # no cookie from the form at all
        status, _, _ = fresh.request("/m/giris", {"csrf": "x", "adi": "DEMO", "sifre": "1234"})
        self.assertEqual(status, 403)

    def test_cookies_and_headers(self):
        b = Browser(self.shop.base)
        token = b.csrf("/m/giris")
        status, headers, _ = b.request("/m/giris", {"csrf": token, "adi": "DEMO", "sifre": "1234"})
        cookie = session_cookie(headers)[0]
        for part in ("HttpOnly", "SameSite=Strict", "Path=/m/"):
            self.assertIn(part, cookie)
        self.assertNotIn("Secure", cookie)  # plain HTTP: the browser would drop it
        status, headers, _ = b.request("/m/ara?q=fren")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Security-Policy"],
                         "default-src 'self'; img-src 'self'; script-src 'self'; "
                         "style-src 'self'; frame-ancestors 'none'; form-action 'self'")
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertEqual(headers["Referrer-Policy"], "same-origin")

    def test_forged_cookie(self):
        b = Browser(self.shop.base)
        forged = {"Cookie": "telvin_m=" + "A" * 43}
        status, headers, _ = b.request("/m/sepet", headers=forged)
        self.assertEqual((status, headers["Location"]), (303, "/m/giris"))
        status, _, body = b.request("/m/sepet/ekle", {"csrf": "x", "stokno": 1, "miktar": 1},
                                    headers=forged)
        self.assertEqual(status, 403)
        self.assertIn("Oturumunuz sona erdi", body)

    def basket_stocks(self):
        return [line["STOKNO"] for line in self.shop.rows("SepetVer2", 1)]

    def test_posts_need_the_sessions_csrf_token(self):
        b = self.signed_in()
        other = self.signed_in()
        before = self.basket_stocks()
        stock = next(i for i in range(1, 300) if i not in before)
        for name, form in [("missing", {}), ("another session's", {"csrf": other.csrf("/m/ara")})]:
            with self.subTest(name):
                status, _, body = b.request("/m/sepet/ekle", dict(form, stokno=stock, miktar=3))
                self.assertEqual(status, 403)
                self.assertIn("Güvenlik anahtarı geçersiz", body)
        self.assertEqual(self.basket_stocks(), before)
        # With its own token the same post is taken.
        status, headers, _ = b.request("/m/sepet/ekle",
                                       {"csrf": b.csrf("/m/ara"), "stokno": stock, "miktar": 3})
        self.assertEqual((status, headers["Location"]), (303, "/m/sepet?ileti=eklendi"))
        self.assertIn(stock, self.basket_stocks())

    def test_another_dealers_order(self):
        demo = self.signed_in()
        _, _, orders = demo.request("/m/siparisler")
        number = re.search(r'href="/m/siparis/(\d+)"', orders).group(1)
        status, _, lines = demo.request("/m/siparis/" + number)
        self.assertEqual(status, 200)
        code = re.search(r'<b class="kod">([^<]+)</b>', lines).group(1)
        other = self.signed_in("BAYI2", "5678")
        status, _, body = other.request("/m/siparis/" + number)
        self.assertEqual(status, 400)
        self.assertIn("Sipariş bulunamadı: " + number, body)
        self.assertNotIn(code, body)
        # Nor may he change or delete the first dealer's basket lines.
        sirano = self.shop.rows("SepetVer2", 1)[0]["SIRANO"]
        token = other.csrf("/m/ara")
        for action, form in [("degistir", {"miktar": 9}), ("sil", {}), ("sec", {"secim": 0})]:
            with self.subTest(action):
                status, _, body = other.request("/m/sepet/" + action,
                                                dict(form, csrf=token, sirano=sirano))
                self.assertEqual(status, 400)
                self.assertIn("Sepet satırı bulunamadı", body)
        self.assertIn(sirano, [line["SIRANO"] for line in self.shop.rows("SepetVer2", 1)])

    def test_session_ends_at_sign_out_and_when_idle(self):
        b = self.signed_in()
        copy = Browser(self.shop.base)
        for cookie in b.jar:
            copy.jar.set_cookie(cookie)
        status, headers, _ = b.request("/m/cikis", {"csrf": b.csrf("/m/ara")})
        self.assertEqual((status, headers["Location"]), (303, "/m/giris"))
        status, headers, _ = copy.request("/m/ara")  # the copied cookie is worth nothing now
        self.assertEqual((status, headers["Location"]), (303, "/m/giris"))

        # A request keeps the session alive; 31 minutes without one end it.
        idle = self.signed_in()
        with sqlite3.connect(self.shop.db) as db:
            db.execute("UPDATE web_session SET last_seen = last_seen - 29 * 60")
        self.assertEqual(idle.request("/m/ara")[0], 200)
        with sqlite3.connect(self.shop.db) as db:
            db.execute("UPDATE web_session SET last_seen = last_seen - 29 * 60")
        self.assertEqual(idle.request("/m/ara")[0], 200)  # 58 minutes since the sign-in
        with sqlite3.connect(self.shop.db) as db:
            db.execute("UPDATE web_session SET last_seen = last_seen - 31 * 60 - 1")
        status, headers, _ = idle.request("/m/ara")
        self.assertEqual((status, headers["Location"]), (303, "/m/giris"))

        # Access turned off by the operator ends the sessions the dealer holds.
        held = self.signed_in("BAYI2", "5678")
        self.shop.command("web-access", "BAYI2", "off")
        try:
            status, headers, _ = held.request("/m/ara")
            self.assertEqual((status, headers["Location"]), (303, "/m/giris"))
        finally:
            self.shop.command("web-access", "BAYI2", "on")

    def test_an_orders_whole_note_is_kept(self):
        # 1,000 Turkish letters come as some 6,000 bytes of form: the order takes them all.
        b = self.signed_in("BAYI2", "5678")
        token = b.csrf("/m/ara")
        b.request("/m/sepet/ekle", {"csrf": token, "stokno": 5, "miktar": 1})
        _, _, basket = b.request("/m/sepet")
        kargo = re.search(r'<option value="(\d+:\d+)">', basket).group(1)
        note = "ğüşiöç" * 166 + "ışık"
        # Refused for want of a cargo, the page keeps what he wrote and chose.
        status, _, page = b.request("/m/sepet/gonder", {"csrf": token, "teslim": 3,
                                                        "kargo": "", "aciklama": note})
        self.assertEqual(status, 400)
        self.assertIn("Lütfen Kargo Türünü Seçiniz !", page)
        self.assertIn(">" + note + "</textarea>", page)
        self.assertRegex(page, r'name="teslim" value="3" checked')
        status, headers, _ = b.request("/m/sepet/gonder", {"csrf": token, "teslim": 2,
                                                          "kargo": kargo, "aciklama": note})
        self.assertEqual((status, headers["Location"]), (303, "/m/siparisler?ileti=gonderildi"))
        orders = self.shop.rows("OncekiSiparisler", 2, user="BAYI2", password="5678",
                                machine="BAYI2-PC")
        self.assertEqual(orders[0]["VERENINNOTU"], note)

    def test_what_the_dealer_typed_is_escaped(self):
        b = self.signed_in()
        status, _, body = b.request("/m/ara?q=%3Cscript%3Ealert(1)%3C%2Fscript%3E%22")
        self.assertEqual(status, 200)
        self.assertNotIn("<script>alert", body)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;&quot;", body)


class Https(unittest.TestCase):
    """With the server's certificate the shop speaks HTTPS and its cookies are Secure."""

    def test_secure_cookies(self):
        certs = tempfile.TemporaryDirectory()
        subprocess.run([ARGS.tls_certs, certs.name, "127.0.0.1"], check=True,
                       capture_output=True)
        shop = ShopServer(ARGS.server, ARGS.call,
                          ["--tls-cert", os.path.join(certs.name, "server.pem"),
                           "--tls-key", os.path.join(certs.name, "server.key")])
        try:
            shop.command("web-access", "demo", "on")
            context = ssl.create_default_context(cafile=os.path.join(certs.name, "ca.pem"))
            b = Browser(shop.base, context)
            _, headers, _ = b.request("/m/giris")
            self.assertIn("; Secure", headers["Set-Cookie"])
            status, headers, _ = b.sign_in("DEMO", "1234")
            self.assertEqual(status, 303)
            self.assertIn("; Secure", session_cookie(headers)[0])
        finally:
            shop.stop()
            certs.cleanup()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--call", required=True)
    parser.add_argument("--tls-certs", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
