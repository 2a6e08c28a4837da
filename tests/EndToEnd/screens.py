"""Tells the updater's screens apart by the pixels of its 406 x 156 client area, in every
language: by which controls are there, the warning image, and the lines of text beside it.
Three screens show the warning image and one button on the right, captioned OK (update-file
error, error) or Close (not connected). The captions' widths do not tell them apart in every
language ("Aceptar" and "Cerrar", two characters each in Chinese and Korean), so the OK caption
is compared with the one that the language screen, which every run starts with, shows in the
same place. Then the text's lines tell the rest: the not-connected screen has one, or more when
it says why a plugged-in controller is not held; the error screen has two; the update-file
error one, or three and more when it names the folder that held no update file."""
import subprocess

WIDTH, HEIGHT = 406, 156
BACKGROUND = (234, 234, 234)

# Places inside the client area.
RIGHT_BUTTON = (286, 116, 100, 20)
LEFT_BUTTON = (176, 116, 100, 20)
MIDDLE = (20, 76, 366, 20)      # the language list, or the progress bar
WARNING = (20, 15, 64, 64)      # the warning image
SIDE_TEXT = (105, 15, 281, 95)  # the text beside the warning image

# Pixel counts that make a control "there": well above anti-aliased stray edges, well below
# the control's own area.
BUTTON_INK = 300
CONTROL_FILL = 2000
WARNING_INK = 400
TEXT_INK = 250   # r + g + b below this is text ink
LINE_HEIGHT = 13
CAPTION_INSET = (6, 4)  # inside a button, clear of its outline
# Safety net for one look at the window (a look takes well under a second). Shorter than a wait
# for a screen: a look at a window that goes while it is read (under Wine the framework's first
# window is replaced by the one with the native title bar) may leave the capture waiting, and
# the wait must then still have time to look at the window that replaced it.
CAPTURE_PATIENCE_S = 5

SCREENS = LANGUAGE, NOT_CONNECTED, NOT_CONNECTED_WHY, READY, UPDATING, COMPLETE, ERROR, UPDATE_FILE_ERROR = (
    "language", "not connected", "not connected, saying why", "ready", "updating", "complete", "error",
    "update-file error")


class Frame:
    def __init__(self, rgb):
        self.rgb = rgb

    @staticmethod
    def capture(session, window):
        """The window's client area as it is on the screen now, or None if it cannot be read."""
        try:
            result = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=session.env,
                                    capture_output=True, timeout=CAPTURE_PATIENCE_S)
        except subprocess.TimeoutExpired:  # a window that goes while it is read may leave import waiting
            return None
        if result.returncode != 0 or len(result.stdout) != WIDTH * HEIGHT * 3:
            return None
        return Frame(result.stdout)

    def pixel(self, x, y):
        i = (y * WIDTH + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def count(self, area, test):
        x0, y0, w, h = area
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if test(self.pixel(x, y)))

    def text_lines(self, area):
        """How many lines of text: the rows from the first to the last that hold text ink, in line
        heights. Lines may touch (ideographs fill their line), so their gaps are no count."""
        x0, y0, w, h = area
        inked = [y for y in range(y0, y0 + h) if any(sum(self.pixel(x, y)) < TEXT_INK for x in range(x0, x0 + w))]
        return round((inked[-1] - inked[0] + 1) / LINE_HEIGHT) if inked else 0

    def caption(self, button):
        """The caption's ink inside a button, its outline left out: for each pixel, whether it
        is text."""
        x0, y0, w, h = button
        dx, dy = CAPTION_INSET
        return tuple(sum(self.pixel(x, y)) < TEXT_INK for y in range(y0 + dy, y0 + h - dy)
                     for x in range(x0 + dx, x0 + w - dx))

    def features(self):
        return {
            "left": self.count(LEFT_BUTTON, lambda p: p != BACKGROUND) > BUTTON_INK,
            "right": self.count(RIGHT_BUTTON, lambda p: p != BACKGROUND) > BUTTON_INK,
            "list": self.count(MIDDLE, lambda p: min(p) > 245) > CONTROL_FILL,
            "middle": self.count(MIDDLE, lambda p: p != BACKGROUND) > CONTROL_FILL,
            "warning": self.count(WARNING, lambda p: p[0] > 180 and p[1] > 140 and p[2] < 100) > WARNING_INK,
        }

    def screen(self, ok_caption=None):
        """The screen shown, or None while it is between two. `ok_caption` is caption(RIGHT_BUTTON)
        of the language screen in the same language; without it a screen with the warning image
        and one button cannot be named."""
        f = self.features()
        if f["middle"] and not f["list"] and not f["left"] and not f["right"]:
            return UPDATING
        if f["left"] and f["right"]:
            return LANGUAGE if f["list"] else READY
        if f["right"] and not f["left"]:
            if not f["warning"]:
                return COMPLETE
            if ok_caption is None:
                return None
            lines = self.text_lines(SIDE_TEXT)
            if self.caption(RIGHT_BUTTON) != ok_caption:
                return NOT_CONNECTED if lines == 1 else NOT_CONNECTED_WHY
            # The error screen's two texts stand on two lines; a single text is squeezed before
            # it wraps, and these fit one line squeezed.
            return ERROR if lines == 2 else UPDATE_FILE_ERROR
        return None
