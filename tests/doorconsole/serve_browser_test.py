#!/usr/bin/env python3
"""doorconsole serve in a real browser: Debian's chromium, headless, driven
by selenium, against PAGEWAVE with its console on a socket and a caller on a
socketpair. The node list shows the caller; the picture read back from
xterm.js's buffer is the door's screen (the status bar included); F10 typed
in the browser opens the chat and what is typed there reaches the caller;
the caller's page shows in the list with its reason and raises a
notification; without the sign-in the page is refused.

Usage: serve_browser_test.py BIN_DIR   (exit 77: no chromium here)
With DOORCONSOLE_SCREENSHOTS=DIR the screenshots are written to DIR."""
import os
import shutil
import sys
import tempfile

from serve_fixture import Bbs, DoorScreen, door_info, wait_for

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.chrome.service import Service as ChromeService
except ImportError:
    webdriver = None

SKIP = 77
CHROMEDRIVER = "/usr/bin/chromedriver"

# The page's Notification wrapped before it loads, to see what it raises.
RECORD_NOTIFICATIONS = """
window.shownNotifications = [];
const Real = window.Notification;
function Recorded(title, options) {
  window.shownNotifications.push([title, options && options.body]);
  return new Real(title, options);
}
Object.defineProperty(Recorded, "permission", { get: () => Real.permission });
Recorded.requestPermission = (...a) => Real.requestPermission(...a);
window.Notification = Recorded;
"""

READ_SCREEN = """
const term = window.doorScreen;
if (!term) return null;
const buffer = term._core.buffer;
const rows = [];
for (let y = 0; y < 25; ++y) rows.push(buffer.translateBufferLineToString(buffer.ydisp + y, true));
return rows;
"""


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1100,900",
                "--user-data-dir=" + profile, "--no-first-run", "--disable-extensions"]:
        options.add_argument(arg)
    service = ChromeService(executable_path=CHROMEDRIVER)
    return webdriver.Chrome(options=options, service=service)


def screenshot(driver, name):
    where = os.environ.get("DOORCONSOLE_SCREENSHOTS")
    if where:
        os.makedirs(where, exist_ok=True)
        driver.save_screenshot(os.path.join(where, name))


def screen_rows(driver):
    return driver.execute_script(READ_SCREEN)


def wait_screen(driver, what, test):
    return wait_for(lambda: (lambda rows: rows and test(rows))(screen_rows(driver)), what)


def row_text(driver, css):
    # Read in one go: the list is drawn anew whenever it changes.
    return driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map(c => c.textContent)", css)


def main():
    if webdriver is None or not os.path.exists(CHROMEDRIVER) or not shutil.which("chromium"):
        print("chromium, chromedriver or python3-selenium missing: skipped")
        return SKIP
    bbs = Bbs(sys.argv[1])
    profile = tempfile.mkdtemp(prefix="serve-browser-")
    driver = None
    try:
        bbs.start_door()
        caller_name = door_info(bbs.socket)[2]
        base, login = bbs.start_serve()
        driver = browser(profile)
        driver.set_page_load_timeout(60)

        # Without the sign-in every request is refused.
        driver.get(base + "/")
        assert "refused" in driver.find_element(By.TAG_NAME, "body").text
        driver.execute_cdp_cmd("Browser.grantPermissions",
                               {"origin": base, "permissions": ["notifications"]})
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                               {"source": RECORD_NOTIFICATIONS})
        driver.get(login)  # sets the cookie, then the page
        wait_for(lambda: caller_name in row_text(driver, "#nodes td.caller"),
                 "the caller in the node list")
        # The one-time address is spent.
        driver.get(login)
        assert "refused" in driver.find_element(By.TAG_NAME, "body").text
        driver.get(base + "/")
        wait_for(lambda: caller_name in row_text(driver, "#nodes td.caller"),
                 "the caller in the node list again")

        # The caller is at the reason; the sysop attaches in the browser.
        bbs.caller.send(b"Y")
        bbs.caller.wait(b"Reason for paging? ")
        door = DoorScreen(bbs.socket)
        driver.find_element(By.XPATH, "//tr[td[@class='caller']]//button[text()='Attach']").click()
        wait_screen(driver, "the door's screen, status bar included, in xterm.js",
                    lambda rows: rows == door.rows() and caller_name in rows[23] and
                    "Reason for paging?" in "".join(rows))
        wait_for(lambda: "uid" in " ".join(row_text(driver, "#nodes td.attached")),
                 "the list shows who is attached")

        # F10 typed in the browser: the chat; text typed there reaches the caller.
        textarea = driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea")
        textarea.send_keys(Keys.F10)
        wait_screen(driver, "the chat", lambda rows: "Chat Mode" in "".join(rows))
        textarea.send_keys("hello from the browser")
        bbs.caller.wait(b"hello from the browser")
        wait_screen(driver, "the sysop's text in the chat",
                    lambda rows: "hello from the browser" in "".join(rows) and rows == door.rows())
        screenshot(driver, "doorconsole-serve-chat.png")
        textarea.send_keys(Keys.ESCAPE)
        wait_screen(driver, "the chat ended", lambda rows: "Chat Mode" not in "".join(rows))

        # The caller's page: in the list with its reason, and a notification.
        bbs.caller.send(b"need a new password\r")
        bbs.caller.wait(b"Paging the sysop for you, ")
        wait_for(lambda: "need a new password" in row_text(driver, "#nodes td.reason"),
                 "the page's reason in the node list")
        shown = wait_for(lambda: driver.execute_script("return window.shownNotifications"),
                         "a notification for the page")
        assert "need a new password" in shown[0][1] and caller_name in shown[0][0], shown
        assert "need a new password" in driver.find_element(By.ID, "page-banner").text
        screenshot(driver, "doorconsole-serve-page.png")
        assert bbs.door_alive()
        print("ok")
        return 0
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        bbs.close()


if __name__ == "__main__":
    sys.exit(main())
