#!/usr/bin/env python3
"""Writes small stand-in models and animations for every scene of the show into a media folder
that already holds the sounds, pictures and shaders: each model has the camera helpers, a light,
the materials the scenes look up and every morph target they ask for (quads of one topology).

usage: fixture_media.py <media folder>
"""
import os
import sys

SCENES = {
    "bagslogo/bloodbag": [],
    "bagslogo/logotipo": [],
    "heartbeat/heart_open": ["heart_morph0%d" % i for i in range(1, 4)]
    + ["cabo01_morph0%d" % i for i in range(1, 4)]
    + ["arteria01_morph0%d" % i for i in range(1, 6)]
    + ["arteria02_morph0%d" % i for i in range(1, 6)],
    "tunnel/tunnel": [],
    "group/group": [],
    "lungs/lungs": ["cubo_morph0%d" % i for i in range(1, 5)],
    "spine/spine": [],
    "neuron/neuron": ["neuron_morph01", "neuron_morph02"],
}
ANIMATIONS = {"heartbeat/heart_open": ["heart_beat", "heart_open"]}
MATERIALS = ["skin", "blue_glass", "yellow_glenz", "glenz"]
IDENTITY = "\t// Local matrix\n\t1 0 0\n\t0 1 0\n\t0 0 1\n"


def helper(name, position):
    return 'Helper{\n\t"%s"\n\t""\n%s\t%s\n}\n' % (name, IDENTITY, position)


def quad(name, material, size):
    s = size
    corners = [(-s, -s, 0, 0, 0), (s, -s, 0, 1, 0), (s, s, 0, 1, 1), (-s, s, 0, 0, 1)]
    lines = ["\t%d %g %g %g 0 0 1 1 1 1 %g %g" % (i, x, y, z, u, v) for i, (x, y, z, u, v) in enumerate(corners)]
    return ('Mesh{\n\t"%s"\n\t""\n%s\t0 0 0\n\t"%s"\n\tNumTexChannels: 1\n\tTriangles: 2\n'
            "\t0 1 2 0\n\t0 2 3 0\n\tVertices: 4\n%s\n}\n") % (name, IDENTITY, material, "\n".join(lines))


def material(name):
    return ('Material{\n\t"%s"\n\tDoubleSided: 1\n\tOpacity: 1\n\tGlossiness: 20\n\tSpecularLevel: 0.5\n'
            "\tEmissive: 0 0 0\n\tAmbient: 0.1 0 0\n\tDiffuse: 0.8 0.1 0.1\n\tSpecular: 1 1 1\n\tTextures: 0\n}\n") % name


LIGHT = ('Light{\n\t"Omni01"\n\t""\n%s\t0 -200 200\n\t"LIGHT_OMNI"\n\tColor: 1 1 1\n\tDirection: 0 0 -1\n'
         '\tIntensity: 1\n\tSpotInnerAngle: 30\n\tSpotOuterAngle: 45\n\t// Attenuation\n\t"DECAY_NONE"\n\tDecayRadius: 1000\n'
         "\tShadowColor: 0 0 0\n\tShadowDensity: 0\n}\n") % IDENTITY

ANIMATION = ("MotionAnimationASCII\n// stand-in animation\n\tVersion: 100\n// tracks follow\n// ---\n\tLength: 60000\nTrack{\n\t\"Camera01\"\n\tKeys: 3\n"
             "\t0      0 -300 50   0 0 0 1   1 1 1\n\t30000  100 -300 50   0 0 0 1   1 1 1\n"
             "\t60000  0 -300 80   0 0 0 1   1 1 1\n}\n")


def main():
    media = sys.argv[1]
    for path, targets in SCENES.items():
        os.makedirs(os.path.join(media, os.path.dirname(path)), exist_ok=True)
        parts = ["MotionModelASCII\n// stand-in model\n\tVersion: 107\n// blocks follow\n// ---\n//\n"]
        parts.append(helper("Camera01", "0 -300 50"))
        parts.append(helper("Camera01.Target", "0 0 0"))
        parts.append(LIGHT)
        parts += [material(name) for name in MATERIALS]
        parts.append(quad("body", "skin", 40))
        parts += [quad(name, "skin", 50 + 5 * i) for i, name in enumerate(targets)]
        with open(os.path.join(media, path + ".mm"), "w") as f:
            f.write("".join(parts))
        folder = os.path.dirname(path)
        for anim in ANIMATIONS.get(path, [os.path.basename(path)]):
            with open(os.path.join(media, folder, anim + ".ma"), "w") as f:
                f.write(ANIMATION)


if __name__ == "__main__":
    main()
