"""Pillow's peer in the benchmark: ImageOps.invert from standard input to standard output.

ImageOps.invert takes only L and RGB images, so palette images are expanded
first (to RGBA when they carry transparency) and an alpha channel is split
off, the colour inverted and the alpha put back unchanged.
"""
import sys

from PIL import Image, ImageOps

image = Image.open(sys.stdin.buffer)
if image.mode == "P":
    image = image.convert("RGBA" if "transparency" in image.info else "RGB")
elif image.mode not in ("L", "RGB", "LA", "RGBA"):
    image = image.convert("RGB")
if image.mode in ("LA", "RGBA"):
    *colour, alpha = image.split()
    inverted = ImageOps.invert(Image.merge(image.mode[:-1], colour))
    inverted.putalpha(alpha)
else:
    inverted = ImageOps.invert(image)
inverted.save(sys.stdout.buffer, "PNG")
