"""The one error a picture ends with: a missing or unreadable input, said in
words that name the file and what makes it."""


class InputError(Exception):
    pass


def text_of(path):
    """The text of an input file, or the InputError that names it."""
    try:
        with open(path) as f:
            return f.read()
    except OSError as e:
        raise InputError("%s: %s" % (path, e.strerror))
    except UnicodeDecodeError:
        raise InputError("%s: not a text file" % path)
