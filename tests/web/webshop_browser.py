#!/usr/bin/env python3
"""A dealer's whole order in a phone-sized headless Chromium: signs in, searches as he
types, adds two lines, changes one, sends the order; the desktop's RPC methods then read
that order back. Saves a picture of every page into the gallery and checks that no page is
wider than the phone."""

import argparse
import os
import re
import sys
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shopserver import ShopServer  # noqa: E402

ARGS = None
WIDTH, HEIGHT = 360, 740


def amount(text):
    """'1.234,56' -> 1234.56"""
    return float(text.strip().replace(".", "").replace(",", "."))


def round2(value):
    return float("%.2f" % (value + (1e-9 if value >= 0 else -1e-9)))


class Phone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shop = ShopServer(ARGS.server, ARGS.call)
        cls.shop.command("web-access", "DEMO", "on")
        options = webdriver.ChromeOptions()
        options.binary_location = ARGS.chromium
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=%d,%d" % (WIDTH, HEIGHT),
                     "--lang=tr-TR", "--hide-scrollbars"):
            options.add_argument(flag)
        cls.driver = webdriver.Chrome(service=Service(ARGS.driver), options=options)
        cls.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": True})
        os.makedirs(ARGS.gallery, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.shop.stop()

    def open(self, path):
        self.driver.get(self.shop.base + path)

    def wait(self, condition, seconds=15):
        return WebDriverWait(self.driver, seconds).until(condition)

    def page(self, name):
        """Checks the page fits the phone's width and saves its picture, whole."""
        d = self.driver
        wide = d.execute_script(
            "return Array.from(document.querySelectorAll('body *')).filter(function (e) {"
            "  var r = e.getBoundingClientRect(); return r.width > 0 && r.right > %d + 0.5;"
            "}).map(function (e) { return e.tagName + '.' + e.className + ' ' +"
            "  (e.textContent || '').trim().slice(0, 40); });" % WIDTH)
        self.assertEqual(wide, [], "%s: wider than the phone" % name)
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"),
                             WIDTH, name)
        height = d.execute_script("return document.documentElement.scrollHeight")
        shot = d.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": WIDTH, "height": max(height, HEIGHT), "scale": 1}})
        import base64
        with open(os.path.join(ARGS.gallery, name + ".png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def basket_codes(self):
        return [line["BARKOD"] for line in self.shop.rows("SepetVer2", 1)]

    def add_first_new(self, word, quantity, taken):
        """Searches as the dealer types and adds the first item not in the basket."""
        self.open("/m/ara")
        box = self.driver.find_element(By.ID, "q")
        box.send_keys(word)
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#sonuclar a.stok"))
        self.assertIn("q=", self.driver.current_url)  # the list came from typing alone
        links = self.driver.find_elements(By.CSS_SELECTOR, "#sonuclar a.stok")
        link = next(a for a in links
                    if a.find_element(By.CSS_SELECTOR, ".kod").text not in taken)
        code = link.find_element(By.CSS_SELECTOR, ".kod").text
        link.click()
        self.wait(ready.presence_of_element_located((By.ID, "miktar")))
        field = self.driver.find_element(By.ID, "miktar")
        field.clear()
        field.send_keys(str(quantity))
        self.driver.find_element(By.ID, "eklebtn").click()
        self.wait(ready.text_to_be_present_in_element((By.ID, "ileti"), "Stok sepete eklendi."))
        return code

    def test_order_from_the_phone(self):
        d = self.driver
        self.open("/m/giris")
        self.page("01-giris")
        d.find_element(By.ID, "adi").send_keys("demo")
        d.find_element(By.ID, "sifre").send_keys("1234")
        d.find_element(By.ID, "girisbtn").click()
        self.wait(ready.url_contains("/m/ara"))

        # The seeded basket's lines stay out of this order.
        self.open("/m/sepet")
        d.find_element(By.ID, "secimkaldir").click()
        self.wait(ready.url_to_be(self.shop.base + "/m/sepet"))
        taken = self.basket_codes()

        self.open("/m/ara")
        d.find_element(By.ID, "q").send_keys("fren")
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#sonuclar a.stok"))
        self.page("02-ara")
        first = self.add_first_new("fren", 2, taken)
        d.back()
        self.wait(ready.presence_of_element_located((By.ID, "miktar")))
        self.page("03-stok")
        second = self.add_first_new("filtre", 1, taken + [first])
        self.assertEqual(set(self.basket_codes()) - set(taken), {first, second})

        # Change the first line's quantity from 2 to 5.
        line = d.find_element(By.XPATH, "//div[contains(@class,'sepet')][.//b[@class='kod' and"
                                         " text()='%s']]" % first)
        field = line.find_element(By.NAME, "miktar")
        field.clear()
        field.send_keys("5")
        line.find_element(By.CSS_SELECTOR, "form.degistir button").click()
        self.wait(ready.text_to_be_present_in_element((By.ID, "ileti"), "Satır değiştirildi."))
        self.page("04-sepet")
        grand = amount(d.find_element(By.ID, "geneltoplam").text)

        Select(d.find_element(By.ID, "kargo")).select_by_index(1)
        d.find_element(By.ID, "aciklama").send_keys("Telefondan sipariş")
        d.find_element(By.ID, "gonderbtn").click()
        self.wait(ready.text_to_be_present_in_element((By.ID, "ileti"),
                                                      "Siparişiniz Gönderildi !"))
        self.page("05-siparisler")
        number = int(re.search(r"/m/siparis/(\d+)", d.find_element(
            By.CSS_SELECTOR, "a.siparis").get_attribute("href")).group(1))

        # The desktop's methods see the same order: in "Önceki Siparişler", with the two
        # lines as the phone left them, totalling what the phone's basket showed.
        orders = self.shop.rows("OncekiSiparisler", 1)
        self.assertEqual(max(o["IDNO"] for o in orders), number)
        mine = next(o for o in orders if o["IDNO"] == number)
        self.assertEqual(mine["VERENINNOTU"], "Telefondan sipariş")
        lines = self.shop.rows("SiparisAyrintisi2", 1, number)
        self.assertEqual({(l["BARKOD"], l["MIKTAR"]) for l in lines}, {(first, 5), (second, 1)})
        gross = discount = tax = 0.0
        for l in lines:
            gross = round2(gross + l["TUTAR"])
            discount = round2(discount + l["INDIRIMTUTAR"])
            tax = round2(tax + l["VERGITUTARI"])
        self.assertAlmostEqual(round2(tax + round2(gross - discount)), grand, places=2)
        self.assertEqual(set(self.basket_codes()), set(taken))  # the sent lines left it

        self.open("/m/siparis/%d" % number)
        self.assertEqual(amount(d.find_element(By.ID, "geneltoplam").text), grand)
        self.page("06-siparis")
        self.open("/m/ekstre")
        self.page("07-ekstre")
        self.open("/m/bakiye-siparisler")
        self.page("08-bakiyeler")
        d.find_element(By.ID, "cikis").click()
        self.wait(ready.url_contains("/m/giris"))
        self.open("/m/sepet")
        self.wait(ready.url_contains("/m/giris"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--call", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--driver", default="/usr/bin/chromedriver")
    parser.add_argument("--gallery", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
