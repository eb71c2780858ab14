"""The uptime captions as the end-to-end tests of both programs read them, worked out here
independently of the program."""

# A caption: "0:05 09.42", or with a day count, "3days + 5:07 09.42".
CAPTION_PATTERN = r"^([0-9]+days? \+ )?[0-9]+:[0-9]{2} [0-9]{2}\.[0-9]{2}$"


def expected_caption(ms):
    """The caption for an uptime in milliseconds."""
    days, rest = divmod(ms, 86400000)
    prefix = "" if days == 0 else f"{days}{'days' if days >= 2 else 'day'} + "
    return f"{prefix}{rest // 3600000}:{rest // 60000 % 60:02d} {rest // 1000 % 60:02d}.{rest % 1000 // 10:02d}"


def caption_ms(caption):
    """The uptime a caption shows, in milliseconds (to its hundredths)."""
    days, _, clock = caption.rpartition(" + ")
    hours, rest = clock.split(":")
    minutes, seconds = rest.split(" ")
    whole, hundredths = seconds.split(".")
    day_count = int(days.rstrip("days")) if days else 0
    return (((day_count * 24 + int(hours)) * 60 + int(minutes)) * 60 + int(whole)) * 1000 + int(hundredths) * 10
