#!/usr/bin/python3
"""The course page in a real browser: Debian's chromium, headless, driven through chromedriver.

`course serve` runs on a free loopback port with a database of its own; the learners are
added with `course learners add`. The page is compared with the headless front end's
snapshots and course state.

Run by ctest (tests/web/CMakeLists.txt):
  browser_test.py --course build/default/course --demo build/default/courses/demo/course.toml
                  --keys courses/demo/keys.txt
"""

import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
WAIT_S = 60  # the longest wait for anything the page should do


def read_png_rgb(path):
    """The pixels of a PNG snapshot as RGB bytes: 8-bit RGB, or a palette of 1-8 bits a pixel
    (as the headless front end writes them), not interlaced."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, palette = 8, b"", b""
    width = height = bits = kind_of_colour = 0
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            bits, kind_of_colour = body[8], body[9]
            assert (kind_of_colour, bits) == (2, 8) or kind_of_colour == 3, "RGB or palette"
            assert body[12] == 0, "not interlaced"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    channels = 3 if kind_of_colour == 2 else 1
    stride = (width * bits * channels + 7) // 8
    step = max(1, bits * channels // 8)  # bytes to the pixel on the left, for the filters
    pixels, previous = bytearray(), bytearray(stride)
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            up_left = previous[x - step] if x >= step else 0
            if filter_type == 1:
                line[x] = (line[x] + left) & 0xFF
            elif filter_type == 2:
                line[x] = (line[x] + up) & 0xFF
            elif filter_type == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif filter_type == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[x] = (line[x] + predictor) & 0xFF
        if kind_of_colour == 2:
            pixels += line
        else:
            for x in range(width):
                bit = x * bits
                index = (line[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
                pixels += palette[3 * index:3 * index + 3]
        previous = line
    return width, height, bytes(pixels)


KEY_NAMES = {
    "Enter": Keys.ENTER, "Tab": Keys.TAB, "Backspace": Keys.BACKSPACE, "Esc": Keys.ESCAPE,
    "Del": Keys.DELETE, "Ins": Keys.INSERT, "Left": Keys.LEFT, "Right": Keys.RIGHT,
    "Up": Keys.UP, "Down": Keys.DOWN, "Home": Keys.HOME, "End": Keys.END,
    "PgUp": Keys.PAGE_UP, "PgDn": Keys.PAGE_DOWN, "Space": " ",
    **{f"F{n}": getattr(Keys, f"F{n}") for n in range(1, 11)},
}


def key_script(path):
    """The keys of a key script (docs/course-format.md) as WebDriver keys, one per PC key."""
    keys = []
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    for line in lines:
        if line.startswith("#"):
            continue
        at = 0
        while at < len(line):
            if line.startswith("{{", at):
                keys.append("{")
                at += 2
            elif line[at] == "{":
                end = line.index("}", at)
                name, _, count = line[at + 1:end].partition("*")
                keys += [KEY_NAMES[name]] * (int(count) if count else 1)
                at = end + 1
            else:
                keys.append(line[at])
                at += 1
    return keys


class Server:
    """`course serve` with its own database, on a free loopback port: the demo course, or the
    courses given."""

    def __init__(self, work, courses=None, names=("alice", "bob", "carol", "dave"),
                 trainers=("tina",)):
        self.db = os.path.join(work, "server.db")
        self.passwords = {}
        accounts = [("learners", name) for name in names] + [("trainers", t) for t in trainers]
        for group, name in accounts:
            out = subprocess.run([ARGS.course, group, "--db", self.db, "add", name],
                                 check=True, capture_output=True, text=True).stdout
            self.passwords[name] = re.search(r"^password: (\S+)$", out, re.M).group(1)
        self.log = open(os.path.join(work, "serve.log"), "w+")
        self.process = subprocess.Popen(
            [ARGS.course, "serve", *(courses or [ARGS.demo]), "--db", self.db, "--listen",
             "127.0.0.1:0",
             "--pace", "0"], stdout=subprocess.PIPE, stderr=self.log, text=True)
        first = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not match:
            self.process.kill()
            raise RuntimeError("course serve did not start: " + first + self.log_text())
        self.url = f"http://127.0.0.1:{match.group(1)}/"

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def progress(self, name):
        out = subprocess.run([ARGS.course, "learners", "--db", self.db, "progress", name],
                             check=True, capture_output=True, text=True).stdout
        return json.loads(out)

    def stop(self):
        self.process.stdout.close()
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def browser(work, name):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync",
                     "--window-size=1400,1000",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix=name + "-", dir=work)):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox cannot start as root
    service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver") \
        if hasattr(webdriver, "ChromeService") else None
    if service:
        return webdriver.Chrome(options=options, service=service)
    return webdriver.Chrome(options=options)


class CoursePage:
    """One learner's browser on the course page."""

    def __init__(self, driver, url):
        self.driver, self.url = driver, url

    def state(self, expression):
        return self.driver.execute_script("return " + expression)

    def wait(self, condition, what):
        try:
            return WebDriverWait(self.driver, WAIT_S, poll_frequency=0.02).until(
                lambda d: condition())
        except TimeoutException:
            raise AssertionError("the page did not " + what + " in time; its screen:\n" +
                                 self.text())

    def sign_in(self, name, password):
        self.driver.get(self.url)
        self.wait(lambda: self.state("!document.getElementById('sign-in').hidden"),
                  "show the sign-in form")
        self.driver.find_element(By.ID, "name").send_keys(name)
        self.driver.find_element(By.ID, "password").send_keys(password)
        self.driver.find_element(By.ID, "sign-in-button").click()

    def waits(self):
        return self.state("window.coursePage.waits")

    def wait_for_key_wait(self, count):
        self.wait(lambda: self.waits() >= count, f"wait for key {count}")
        # The frame is drawn at the next animation frame.
        self.wait(lambda: self.state(
            "window.coursePage.frames > 0 && !document.hidden"), "draw the screen")
        time.sleep(0.05)

    def type_key(self, key):
        before = self.waits()
        self.driver.find_element(By.ID, "monitor").send_keys(key)
        self.wait(lambda: self.waits() > before or self.state("window.coursePage.ended !== null"),
                  "take the key " + repr(key))

    def text(self):
        return self.state("document.getElementById('screen-text').textContent")

    def canvas(self):
        """The canvas as (width, height, RGB bytes)."""
        script = """
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4)
              s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return [c.width, c.height, btoa(s)];"""
        width, height, data = self.driver.execute_script(script)
        return width, height, base64.b64decode(data)


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="course-browser-")
        cls.server = Server(cls.work)
        cls.drivers = []

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers:
            driver.quit()
        cls.server.stop()
        cls.server.log.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def page(self, name):
        driver = browser(self.work, name)
        self.drivers.append(driver)
        return CoursePage(driver, self.server.url)

    def headless(self, *arguments):
        out = os.path.join(self.work, "headless-" + str(len(os.listdir(self.work))))
        os.makedirs(out)
        subprocess.run([ARGS.course, "run", ARGS.demo, "--frontend", "headless", "--fresh",
                        "--progress", os.path.join(out, "progress.toml"), *arguments],
                       capture_output=True, cwd=out)
        return out

    def test_a_wrong_password_is_refused(self):
        page = self.page("wrong")
        page.sign_in("alice", "not-the-password")
        page.wait(lambda: page.state("document.getElementById('sign-in-message').textContent")
                  != "", "say the sign-in failed")
        self.assertEqual(page.state("document.getElementById('sign-in-message').textContent"),
                         "wrong name or password")
        self.assertTrue(page.state("document.getElementById('course').hidden"))

    def test_b_first_screen_matches_the_headless_snapshot(self):
        empty = os.path.join(self.work, "no-keys.txt")
        open(empty, "w").close()
        shots = os.path.join(self.headless("--keys", empty, "--snapshot-dir", "shots"), "shots")
        first = sorted(f for f in os.listdir(shots) if f.endswith(".png"))[0]
        width, height, expected = read_png_rgb(os.path.join(shots, first))
        with open(os.path.join(shots, first[:-4] + ".txt"), encoding="utf-8") as file:
            expected_text = "".join(file.read().splitlines(keepends=True)[:25])  # the text layer

        page = self.page("carol")
        page.sign_in("carol", self.server.passwords["carol"])
        page.wait_for_key_wait(1)
        shown_width, shown_height, shown = page.canvas()
        self.assertEqual((shown_width, shown_height), (width, height))
        differing = sum(1 for i in range(0, len(expected), 3) if shown[i:i + 3] != expected[i:i + 3])
        self.assertEqual(differing, 0, "pixels that differ from the headless PNG " + first)
        self.assertEqual(page.text(), expected_text)

    def test_c_scripted_learner_ends_with_the_headless_course_state(self):
        headless = self.headless("--keys", ARGS.keys, "--printer", "file:report.prn",
                                 "--state-out", "state.json")
        with open(os.path.join(headless, "state.json"), encoding="utf-8") as file:
            expected = json.load(file)

        page = self.page("alice")
        self.__class__.alice = page
        page.sign_in("alice", self.server.passwords["alice"])
        page.wait_for_key_wait(1)
        keys = key_script(ARGS.keys)
        reloaded = False
        for number, key in enumerate(keys):
            if number == 3 and not reloaded:
                # A reload comes back into the same running session, mid-step.
                before = page.text()
                page.driver.refresh()
                page.wait_for_key_wait(1)
                self.assertEqual(page.text(), before, "the screen after the reload")
                reloaded = True
            page.type_key(key)
        page.wait(lambda: page.state("window.coursePage.ended") is not None, "end the course")
        self.assertIn("finished", page.state("window.coursePage.ended"))
        progress = self.server.progress("alice")
        self.assertEqual(len(progress), 1)
        saved = next(iter(progress.values()))
        self.assertTrue(saved["finished"])
        self.assertEqual(saved["state"], expected)

        # Tones arrive with their frequency and length, and the page plays them.
        tones = page.state("window.coursePage.tones")
        self.assertGreater(len(tones), 0)
        for tone in tones:
            self.assertTrue(20 <= tone["hz"] <= 20000 and 0 < tone["ms"] <= 10000, tone)
        self.assertTrue(any(tone["played"] for tone in tones), "no tone was played")

        # The printout opens as a PDF.
        printouts = page.state("window.coursePage.printouts")
        self.assertGreater(len(printouts), 0)
        self.assertIn("printout is ready", page.state("document.getElementById('notice').textContent"))
        link = page.driver.find_element(By.CSS_SELECTOR, "#printouts a")
        self.assertTrue(link.get_attribute("href").endswith(".pdf"))
        kind, start = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(async r => done([r.headers.get('content-type'),
                                                      (await r.text()).slice(0, 5)]));""",
                                                       link.get_attribute("href"))
        self.assertEqual((kind, start), ("application/pdf", "%PDF-"))
        self.__class__.alice_printout = link.get_attribute("href")

    def test_d_second_learner_cannot_see_the_first_learners_run_or_printouts(self):
        alice_printout = getattr(self.__class__, "alice_printout", None)
        self.assertIsNotNone(alice_printout, "the scripted learner's run made no printout")
        page = self.page("bob")
        page.sign_in("bob", self.server.passwords["bob"])
        page.wait_for_key_wait(1)
        self.assertIn("CALL PHASES", page.text(), "bob starts at the beginning")
        self.assertEqual(page.state("window.coursePage.printouts.length"), 0)
        status = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(r => done(r.status));""", alice_printout)
        self.assertEqual(status, 404)

    def test_f_no_secret_reaches_the_log_and_the_cookie_is_kept_from_scripts(self):
        page = self.page("carol-again")
        page.sign_in("carol", self.server.passwords["carol"])
        page.wait_for_key_wait(1)
        cookie = page.driver.get_cookie("course_session")
        self.assertIsNotNone(cookie)
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie.get("sameSite"), "Strict")
        self.assertEqual(page.state("document.cookie"), "", "scripts cannot read the cookie")
        log = self.server.log_text()
        self.assertIn("signed in", log)
        for secret in [cookie["value"], *self.server.passwords.values()]:
            self.assertNotIn(secret, log)

    def test_g_a_learner_picks_one_of_two_courses(self):
        work = tempfile.mkdtemp(prefix="two-courses-", dir=self.work)
        server = Server(work, courses=[ARGS.demo, ARGS.sample], names=("dora",))
        try:
            page = CoursePage(browser(work, "dora"), server.url)
            self.drivers.append(page.driver)
            page.sign_in("dora", server.passwords["dora"])
            page.wait(lambda: page.state("!document.getElementById('courses').hidden"),
                      "offer the courses")

            def choices():
                page.wait(lambda: page.state(
                    "document.querySelectorAll('#course-list button').length") == 2,
                    "list both courses")
                return {button.get_attribute("data-course"): button.text for button in
                        page.driver.find_elements(By.CSS_SELECTOR, "#course-list button")}

            offered = choices()
            self.assertEqual(sorted(offered), ["demo", "sample"])
            self.assertIn("Sample course", offered["sample"])
            self.assertIn("FIRST STEPS OF A SALES CALL", offered["demo"])
            self.assertIn("not started", offered["sample"])

            page.driver.find_element(By.CSS_SELECTOR, "#course-list [data-course=sample]").click()
            page.wait_for_key_wait(1)
            self.assertEqual(page.state("window.coursePage.course"), "sample")
            self.assertIn("Space bar to continue, Q to quit", page.text())
            self.assertNotIn("CALL PHASES", page.text())
            # A reload of the tab comes back into the course it chose.
            page.driver.refresh()
            page.wait_for_key_wait(1)
            self.assertEqual(page.state("window.coursePage.course"), "sample")
            self.assertIn("Space bar to continue, Q to quit", page.text())
            page.type_key(" ")
            page.wait(lambda: page.state("window.coursePage.ended") is not None, "end the course")
            self.assertTrue(server.progress("dora")["sample"]["finished"])

            # Back to the choice: the sample is finished; the demo opens at its beginning.
            page.driver.find_element(By.ID, "other-courses").click()
            page.wait(lambda: "finished" in choices().get("sample", ""), "show the sample finished")
            waits = page.waits()
            page.driver.find_element(By.CSS_SELECTOR, "#course-list [data-course=demo]").click()
            page.wait_for_key_wait(waits + 1)
            self.assertIn("CALL PHASES", page.text())
            self.assertEqual(page.state("window.coursePage.course"), "demo")
            progress = server.progress("dora")
            self.assertEqual(sorted(progress), ["demo", "sample"])
            self.assertTrue(progress["sample"]["finished"], "the sample's progress is kept")
        finally:
            server.stop()
            server.log.close()

    def test_e_page_keys_match_the_pc(self):
        page = self.page("keys")
        page.driver.get(self.server.url)
        cases = [
            ({"code": "F1", "key": "F1"}, [0, 59]), ({"code": "F10", "key": "F10"}, [0, 68]),
            ({"code": "ArrowUp", "key": "ArrowUp"}, [0, 72]), ({"code": "Delete", "key": "Delete"}, [0, 83]),
            ({"code": "Insert", "key": "Insert"}, [0, 82]), ({"code": "Home", "key": "Home"}, [0, 71]),
            ({"code": "End", "key": "End"}, [0, 79]), ({"code": "Backspace", "key": "Backspace"}, [8]),
            ({"code": "Tab", "key": "Tab"}, [9]), ({"code": "Enter", "key": "Enter"}, [13]),
            ({"code": "Escape", "key": "Escape"}, [27]), ({"code": "KeyA", "key": "a"}, [97]),
            ({"code": "KeyA", "key": "A", "shiftKey": True}, [65]),
            ({"code": "KeyQ", "key": "Unidentified", "caps": True}, [81]),
            ({"code": "KeyQ", "key": "Unidentified", "caps": True, "shiftKey": True}, [113]),
            ({"code": "Digit1", "key": "Unidentified", "shiftKey": True}, [33]),
            ({"code": "KeyC", "key": "c", "ctrlKey": True}, None),
            ({"code": "ShiftLeft", "key": "Shift"}, None),
        ]
        for event, expected in cases:
            got = page.driver.execute_script("""
                const e = Object.assign({ctrlKey: false, altKey: false, metaKey: false,
                                         shiftKey: false}, arguments[0]);
                e.getModifierState = (m) => m === 'CapsLock' ? !!arguments[0].caps : false;
                return PcKeys.fromEvent(e, (ch) => ch.codePointAt(0) < 128 ? ch.codePointAt(0) : undefined);
            """, event)
            self.assertEqual(got, expected, event)

    def test_g_a_trainer_follows_the_learners(self):
        self.assertIsNotNone(getattr(self.__class__, "alice_printout", None),
                             "the scripted learner's run made no printout")
        # dave types the first part of the demo: the call phases menu and the box texts.
        dave = self.page("dave")
        dave.sign_in("dave", self.server.passwords["dave"])
        dave.wait_for_key_wait(1)
        for key in key_script(ARGS.keys)[:20]:
            dave.type_key(key)
        reached = self.server.progress("dave")
        self.assertEqual(len(reached), 1)
        step = next(iter(reached.values()))["step"] + 1
        self.assertGreater(step, 2)

        # The trainer signs in on the same form and is sent to the trainer's pages.
        page = self.page("tina")
        page.sign_in("tina", self.server.passwords["tina"])
        page.wait(lambda: page.driver.current_url.endswith("/trainer/"), "go to /trainer/")
        page.wait(lambda: page.state("!!document.getElementById('learners')"), "show the table")
        rows = {}
        for row in page.driver.find_elements(By.CSS_SELECTOR, "#learners tbody tr"):
            name = row.find_element(By.CSS_SELECTOR, "th").text
            rows[name] = [cell.text for cell in row.find_elements(By.CSS_SELECTOR, "td")]
        headers = [cell.text for cell in
                   page.driver.find_elements(By.CSS_SELECTOR, "#learners thead th")]
        self.assertEqual(headers[:5], ["Learner", "Course", "Step reached", "Finished",
                                       "Last activity"])
        self.assertIn("tina", self.server.passwords)
        self.assertNotIn("tina", rows, "trainers are not in the table")
        for name in ("alice", "bob", "dave"):
            self.assertIn(name, rows)
        match = re.fullmatch(r"(\d+) of (\d+)", rows["dave"][1])
        self.assertIsNotNone(match, rows["dave"])
        self.assertEqual(int(match.group(1)), step)
        self.assertEqual(rows["dave"][2], "no")
        self.assertEqual(rows["alice"][1], f"{match.group(2)} of {match.group(2)}")
        self.assertEqual(rows["alice"][2], "yes")
        self.assertRegex(rows["dave"][3], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC$")
        watch = page.driver.find_element(By.LINK_TEXT, "Watch dave")
        self.assertTrue(watch.get_attribute("href").endswith("/trainer/watch?learner=dave"))

        # alice's written work, as she typed it, and her printout.
        page.driver.find_element(By.LINK_TEXT, "alice").click()
        page.wait(lambda: "Written work" in page.state("document.body.innerText"),
                  "show alice's written work")
        written = page.state("document.body.innerText")
        self.assertIn("Good morning, Lena. I am Kim Tran of Brightline.", written)
        self.assertIn("OPEN THREE NEW SHOPS", written)
        link = page.driver.find_element(By.CSS_SELECTOR, "#printouts a")
        kind, start = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(async r => done([r.headers.get('content-type'),
                                                      (await r.text()).slice(0, 5)]));""",
                                                       link.get_attribute("href"))
        self.assertEqual((kind, start), ("application/pdf", "%PDF-"))

        # The table as CSV.
        kind, csv = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/trainer/learners.csv').then(async r => done([r.headers.get('content-type'),
                                                                 await r.text()]));""")
        self.assertTrue(kind.startswith("text/csv"), kind)
        lines = csv.split("\r\n")
        self.assertEqual(lines[0], "learner,course,step,steps,finished,last activity,"
                                   "exercise_result,intro_attempt")
        dave_line = next(line for line in lines if line.startswith("dave,"))
        self.assertIn(f",{step},{match.group(2)},no,", dave_line)

        # dave's progress is reset, after a confirmation; his running course ends first.
        page.driver.get(self.server.url + "trainer/learner?name=dave")
        page.driver.find_element(By.PARTIAL_LINK_TEXT, "Reset dave's progress").click()
        page.wait(lambda: page.state("!!document.getElementById('confirm-reset')"),
                  "ask to confirm the reset")
        self.assertIn("cannot be undone", page.state("document.body.innerText"))
        self.assertEqual(len(self.server.progress("dave")), 1, "asking changes nothing")
        page.driver.find_element(By.ID, "confirm-reset").click()
        page.wait(lambda: "was reset" in page.state("document.body.innerText"),
                  "say the progress was reset")
        dave.wait(lambda: dave.state("window.coursePage.ended") is not None, "end dave's course")
        self.assertIn("reset your progress", dave.state("window.coursePage.ended"))
        self.assertEqual(self.server.progress("dave"), {})

        # Signing out is a POST with the sign-in's token, from the trainer's form and from the
        # learner's page.
        page.driver.find_element(By.XPATH, "//button[text()='Sign out']").click()
        page.wait(lambda: page.driver.current_url == self.server.url, "go to the sign-in page")
        page.wait(lambda: page.state("!document.getElementById('sign-in').hidden"),
                  "show the sign-in form")
        dave.driver.find_element(By.ID, "sign-out").click()
        dave.wait(lambda: dave.state("document.getElementById('sign-in-message').textContent")
                  == "You are signed out.", "sign out")
        status = dave.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/me').then(r => done(r.status));""")
        self.assertEqual(status, 401)


    def test_g_a_trainer_watches_a_learner_type_in_a_second_window(self):
        learner = self.page("dave")
        learner.sign_in("dave", self.server.passwords["dave"])
        learner.wait_for_key_wait(1)

        trainer = self.page("tina")
        trainer.sign_in("tina", self.server.passwords["tina"])
        trainer.wait(lambda: trainer.driver.get_cookie("course_session") is not None,
                     "sign the trainer in")
        trainer.driver.get(self.server.url + "trainer/watch?learner=dave")
        trainer.wait(lambda: trainer.state(
            "window.watchPage && window.watchPage.waits > 0 && window.watchPage.frames > 0"),
            "show the learner's screen")
        learner.wait(lambda: learner.state("!document.getElementById('watched').hidden"),
                     "say that a trainer watches")
        notice = learner.state("document.getElementById('watched').textContent")
        self.assertIn("tina", notice)
        self.assertIn(notice, learner.state(
            "document.getElementById('monitor').getAttribute('aria-label')"))

        # Up to the first answer of the customer statement, and its first word typed.
        keys = key_script(ARGS.keys)
        word = list("Open")
        last = next(i for i in range(len(keys)) if keys[i:i + len(word)] == word) + len(word)
        for key in keys[:last]:
            learner.type_key(key)
        shown_text = learner.text()
        self.assertIn("OPEN", shown_text)  # the answer block shows capitals
        trainer.wait(lambda: trainer.text() == shown_text, "show the learner's typed letters")
        # The answer field's cursor keeps changing between a blank and an underscore, so the
        # two canvases are compared until they are read between two changes of it (each page
        # draws a change at its next animation frame).
        trainer.wait(lambda: trainer.canvas() == learner.canvas(),
                     "draw the same canvas as the learner's")

        tones = trainer.state("window.watchPage.tones")
        self.assertGreater(len(tones), 0, "the scene's tones reach the watcher")
        self.assertFalse(any(tone["played"] for tone in tones), "played without being asked")

        trainer.driver.get("about:blank")
        learner.wait(lambda: learner.state("document.getElementById('watched').hidden"),
                     "say that nobody watches any more")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--course", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--sample", required=True)
    ARGS, rest = parser.parse_known_args()
    for program in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(program):
            sys.exit(f"browser_test: {program} is missing; scripts/setup installs it")
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
