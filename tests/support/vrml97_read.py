#!/usr/bin/python3
"""A small VRML97 reader of its own, for tests: it shares nothing with the program's writer.

It reads the classic UTF-8 encoding (header line, comments, commas as white space, nodes,
DEF/USE, ROUTE, SF and MF values), knows the fields and field types of the nodes a
surveyor's world holds, and refuses what a VRML97 browser would refuse: an unknown node or
field, a field given twice, a value of the wrong type or arity, a node where the field wants
another kind, unbalanced braces, face indices outside their coordinate list.

On success it prints one summary line per Viewpoint and per Shape reached through the
scene graph (USE counts again) and exits 0; otherwise it prints "error: ..." and exits 1.

  viewpoint <position x y z> <orientation a b c angle> <fieldOfView>
  shape <r g b> points <n> faces <n> texture <url or -> texcoords <n> min <x y z> max <x y z>

min and max are the shape's coordinates in world space, through every Transform above it.
"""

import math
import sys


class VrmlError(Exception):
    pass


# ------------------------------------------------------------------------------ lexer

_NOT_ID = set('"#\',.[\\]{}') | {chr(c) for c in range(0x21)} | {'\x7f'}
_WHITE = set(' \t\r\n,')


def tokens(text):
    """(kind, text, line) for every token after the header line."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c in _WHITE:
            if c == '\n':
                line += 1
            i += 1
        elif c == '#':
            while i < n and text[i] != '\n':
                i += 1
        elif c in '{}[]':
            yield ('punct', c, line)
            i += 1
        elif c == '"':
            j, out = i + 1, []
            while True:
                if j >= n:
                    raise VrmlError('line %d: string not closed' % line)
                if text[j] == '\\' and j + 1 < n:
                    out.append(text[j + 1])
                    j += 2
                    continue
                if text[j] == '"':
                    break
                if text[j] == '\n':
                    line += 1
                out.append(text[j])
                j += 1
            yield ('string', ''.join(out), line)
            i = j + 1
        else:
            j = i
            # ROUTE names its events as node.event, so a word may go on through a '.'.
            while j < n and (text[j] == '.' or text[j] not in _NOT_ID) and text[j] not in _WHITE:
                j += 1
            # A number may hold a '.', which an identifier may not.
            if c in '+-.0123456789':
                j = i
                while j < n and (text[j] in '+-.0123456789eExXabcdefABCDEF'):
                    j += 1
            if j == i:
                raise VrmlError('line %d: unexpected character %r' % (line, c))
            yield ('word', text[i:j], line)
            i = j


class Stream:
    def __init__(self, text):
        self.items = list(tokens(text))
        self.at = 0

    def peek(self):
        return self.items[self.at] if self.at < len(self.items) else ('end', '', -1)

    def take(self):
        t = self.peek()
        if t[0] == 'end':
            raise VrmlError('unexpected end of file')
        self.at += 1
        return t

    def expect(self, text):
        t = self.take()
        if t[1] != text or t[0] == 'string':
            raise VrmlError('line %d: %r expected, %r found' % (t[2], text, t[1]))


# ------------------------------------------------------------------------------ nodes

GEOMETRY = {'IndexedFaceSet', 'IndexedLineSet', 'PointSet', 'Box', 'Sphere', 'Cone',
            'Cylinder', 'ElevationGrid', 'Extrusion', 'Text'}
CHILD = {'Transform', 'Group', 'Shape', 'Viewpoint', 'NavigationInfo', 'Background',
         'WorldInfo', 'DirectionalLight', 'PointLight', 'SpotLight', 'Switch', 'Anchor',
         'Billboard', 'Inline', 'LOD'}

_GROUP = {'children': ('MFNode', CHILD), 'bboxCenter': ('SFVec3f',),
          'bboxSize': ('SFVec3f',)}
_LIGHT = {'ambientIntensity': ('SFFloat',), 'color': ('SFColor',), 'intensity': ('SFFloat',),
          'on': ('SFBool',)}

NODES = {
    'Transform': dict(_GROUP, center=('SFVec3f',), rotation=('SFRotation',),
                      scale=('SFVec3f',), scaleOrientation=('SFRotation',),
                      translation=('SFVec3f',)),
    'Group': dict(_GROUP),
    'Billboard': dict(_GROUP, axisOfRotation=('SFVec3f',)),
    'Anchor': dict(_GROUP, description=('SFString',), parameter=('MFString',),
                   url=('MFString',)),
    'Switch': {'choice': ('MFNode', CHILD), 'whichChoice': ('SFInt32',)},
    'LOD': {'level': ('MFNode', CHILD), 'center': ('SFVec3f',), 'range': ('MFFloat',)},
    'Inline': {'url': ('MFString',), 'bboxCenter': ('SFVec3f',), 'bboxSize': ('SFVec3f',)},
    'Shape': {'appearance': ('SFNode', {'Appearance'}), 'geometry': ('SFNode', GEOMETRY)},
    'Appearance': {'material': ('SFNode', {'Material'}),
                   'texture': ('SFNode', {'ImageTexture', 'PixelTexture', 'MovieTexture'}),
                   'textureTransform': ('SFNode', {'TextureTransform'})},
    'Material': {'ambientIntensity': ('SFFloat',), 'diffuseColor': ('SFColor',),
                 'emissiveColor': ('SFColor',), 'shininess': ('SFFloat',),
                 'specularColor': ('SFColor',), 'transparency': ('SFFloat',)},
    'ImageTexture': {'url': ('MFString',), 'repeatS': ('SFBool',), 'repeatT': ('SFBool',)},
    'TextureTransform': {'center': ('SFVec2f',), 'rotation': ('SFFloat',),
                         'scale': ('SFVec2f',), 'translation': ('SFVec2f',)},
    'IndexedFaceSet': {
        'color': ('SFNode', {'Color'}), 'coord': ('SFNode', {'Coordinate'}),
        'normal': ('SFNode', {'Normal'}), 'texCoord': ('SFNode', {'TextureCoordinate'}),
        'ccw': ('SFBool',), 'colorIndex': ('MFInt32',), 'colorPerVertex': ('SFBool',),
        'convex': ('SFBool',), 'coordIndex': ('MFInt32',), 'creaseAngle': ('SFFloat',),
        'normalIndex': ('MFInt32',), 'normalPerVertex': ('SFBool',), 'solid': ('SFBool',),
        'texCoordIndex': ('MFInt32',)},
    'IndexedLineSet': {'color': ('SFNode', {'Color'}), 'coord': ('SFNode', {'Coordinate'}),
                       'colorIndex': ('MFInt32',), 'colorPerVertex': ('SFBool',),
                       'coordIndex': ('MFInt32',)},
    'PointSet': {'color': ('SFNode', {'Color'}), 'coord': ('SFNode', {'Coordinate'})},
    'Box': {'size': ('SFVec3f',)},
    'Sphere': {'radius': ('SFFloat',)},
    'Coordinate': {'point': ('MFVec3f',)},
    'Normal': {'vector': ('MFVec3f',)},
    'Color': {'color': ('MFColor',)},
    'TextureCoordinate': {'point': ('MFVec2f',)},
    'Viewpoint': {'fieldOfView': ('SFFloat',), 'jump': ('SFBool',),
                  'orientation': ('SFRotation',), 'position': ('SFVec3f',),
                  'description': ('SFString',)},
    'NavigationInfo': {'avatarSize': ('MFFloat',), 'headlight': ('SFBool',),
                       'speed': ('SFFloat',), 'type': ('MFString',),
                       'visibilityLimit': ('SFFloat',)},
    'Background': {'groundAngle': ('MFFloat',), 'groundColor': ('MFColor',),
                   'backUrl': ('MFString',), 'bottomUrl': ('MFString',),
                   'frontUrl': ('MFString',), 'leftUrl': ('MFString',),
                   'rightUrl': ('MFString',), 'topUrl': ('MFString',),
                   'skyAngle': ('MFFloat',), 'skyColor': ('MFColor',)},
    'WorldInfo': {'info': ('MFString',), 'title': ('SFString',)},
    'DirectionalLight': dict(_LIGHT, direction=('SFVec3f',)),
    'PointLight': dict(_LIGHT, attenuation=('SFVec3f',), location=('SFVec3f',),
                       radius=('SFFloat',)),
    'SpotLight': dict(_LIGHT, attenuation=('SFVec3f',), beamWidth=('SFFloat',),
                      cutOffAngle=('SFFloat',), direction=('SFVec3f',),
                      location=('SFVec3f',), radius=('SFFloat',)),
}

DEFAULTS = {
    'Transform': {'translation': (0.0, 0.0, 0.0), 'rotation': (0.0, 0.0, 1.0, 0.0),
                  'scale': (1.0, 1.0, 1.0), 'center': (0.0, 0.0, 0.0),
                  'scaleOrientation': (0.0, 0.0, 1.0, 0.0)},
    'Material': {'diffuseColor': (0.8, 0.8, 0.8)},
    'Viewpoint': {'position': (0.0, 0.0, 10.0), 'orientation': (0.0, 0.0, 1.0, 0.0),
                  'fieldOfView': 0.785398},
}

_ARITY = {'SFColor': 3, 'SFVec3f': 3, 'SFVec2f': 2, 'SFRotation': 4}


class Node:
    def __init__(self, kind, line):
        self.kind = kind
        self.line = line
        self.fields = {}

    def get(self, name):
        if name in self.fields:
            return self.fields[name]
        return DEFAULTS.get(self.kind, {}).get(name)


def number(tok, integer):
    kind, text, line = tok
    if kind != 'word':
        raise VrmlError('line %d: number expected, %r found' % (line, text))
    try:
        if integer:
            return int(text, 16) if text.lower().startswith(('0x', '+0x', '-0x')) else int(text)
        value = float(text)
    except ValueError:
        raise VrmlError('line %d: %r is not a number' % (line, text)) from None
    if not math.isfinite(value):
        raise VrmlError('line %d: %r is not a finite number' % (line, text))
    return value


class Reader:
    def __init__(self, text):
        first, _, rest = text.partition('\n')
        if not first.rstrip('\r').startswith('#VRML V2.0 utf8'):
            raise VrmlError('the first line is not "#VRML V2.0 utf8"')
        self.s = Stream(rest)
        self.defs = {}

    def scene(self):
        roots = []
        while self.s.peek()[0] != 'end':
            if self.s.peek()[1] == 'ROUTE':
                self.route()
            elif self.s.peek()[1] in ('PROTO', 'EXTERNPROTO'):
                raise VrmlError('line %d: prototypes are not read' % self.s.peek()[2])
            else:
                roots.append(self.statement(CHILD))
        return roots

    def route(self):
        self.s.take()
        for part in ('from', 'TO', 'to'):
            t = self.s.take()
            if part == 'TO':
                if t[1] != 'TO':
                    raise VrmlError('line %d: TO expected' % t[2])
                continue
            name = t[1].split('.')[0]
            if name not in self.defs:
                raise VrmlError('line %d: ROUTE names %r, which is not defined' % (t[2], name))

    def statement(self, allowed):
        kind, text, line = self.s.take()
        if kind != 'word':
            raise VrmlError('line %d: node expected, %r found' % (line, text))
        if text == 'USE':
            name = self.s.take()[1]
            if name not in self.defs:
                raise VrmlError('line %d: USE of %r before its DEF' % (line, name))
            node = self.defs[name]
        elif text == 'DEF':
            name = self.s.take()[1]
            node = self.node(self.s.take())
            self.defs[name] = node
        else:
            node = self.node((kind, text, line))
        if node.kind not in allowed:
            raise VrmlError('line %d: a %s node is not allowed here' % (line, node.kind))
        return node

    def node(self, tok):
        kind, name, line = tok
        if kind != 'word' or name not in NODES:
            raise VrmlError('line %d: unknown node type %r' % (line, name))
        node = Node(name, line)
        spec = NODES[name]
        self.s.expect('{')
        while self.s.peek()[1] != '}' or self.s.peek()[0] == 'string':
            ftok = self.s.take()
            if ftok[1] == 'ROUTE':
                self.s.at -= 1
                self.route()
                continue
            field = ftok[1]
            if ftok[0] != 'word' or field not in spec:
                raise VrmlError('line %d: %s has no field %r' % (ftok[2], name, field))
            if field in node.fields:
                raise VrmlError('line %d: %s.%s given twice' % (ftok[2], name, field))
            node.fields[field] = self.value(spec[field])
        self.s.take()
        return node

    def value(self, spec):
        ftype = spec[0]
        if ftype == 'SFNode':
            if self.s.peek()[1] == 'NULL':
                self.s.take()
                return None
            return self.statement(spec[1])
        if ftype.startswith('MF'):
            single = 'SF' + ftype[2:]
            if self.s.peek()[1] != '[' or self.s.peek()[0] == 'string':
                return [self.value((single,) + spec[1:])]
            self.s.take()
            out = []
            while self.s.peek()[1] != ']' or self.s.peek()[0] == 'string':
                out.append(self.value((single,) + spec[1:]))
            self.s.take()
            return out
        if ftype == 'SFBool':
            t = self.s.take()
            if t[1] not in ('TRUE', 'FALSE') or t[0] != 'word':
                raise VrmlError('line %d: TRUE or FALSE expected, %r found' % (t[2], t[1]))
            return t[1] == 'TRUE'
        if ftype == 'SFString':
            t = self.s.take()
            if t[0] != 'string':
                raise VrmlError('line %d: string expected, %r found' % (t[2], t[1]))
            return t[1]
        if ftype == 'SFInt32':
            return number(self.s.take(), True)
        if ftype in ('SFFloat', 'SFTime'):
            return number(self.s.take(), False)
        count = _ARITY[ftype]
        line = self.s.peek()[2]
        v = tuple(number(self.s.take(), False) for _ in range(count))
        if ftype == 'SFColor' and not all(0.0 <= c <= 1.0 for c in v):
            raise VrmlError('line %d: colour %r outside 0..1' % (line, v))
        return v


# ------------------------------------------------------------------------------ checks

def faces_of(index, limit, what, line):
    """The faces of an index list: runs closed by -1 (the last may stay open)."""
    faces, face = [], []
    for i in index:
        if i == -1:
            if face:
                faces.append(face)
            face = []
        elif 0 <= i < limit:
            face.append(i)
        else:
            raise VrmlError('line %d: %s index %d outside 0..%d' % (line, what, i, limit - 1))
    if face:
        faces.append(face)
    for f in faces:
        if len(f) < 3:
            raise VrmlError('line %d: a face of %d corners in %s' % (line, len(f), what))
    return faces


def rotate(r, p):
    x, y, z, a = r
    n = math.sqrt(x * x + y * y + z * z)
    if n == 0 or a == 0:
        return p
    x, y, z = x / n, y / n, z / n
    c, s = math.cos(a), math.sin(a)
    d = x * p[0] + y * p[1] + z * p[2]
    cross = (y * p[2] - z * p[1], z * p[0] - x * p[2], x * p[1] - y * p[0])
    return tuple(p[k] * c + cross[k] * s + (x, y, z)[k] * d * (1 - c) for k in range(3))


def apply(t, p):
    """A Transform's own matrix on a point: T C R SR S -SR -C."""
    c, sr = t.get('center'), t.get('scaleOrientation')
    q = tuple(p[k] - c[k] for k in range(3))
    q = rotate((sr[0], sr[1], sr[2], -sr[3]), q)
    q = tuple(q[k] * t.get('scale')[k] for k in range(3))
    q = rotate(sr, q)
    q = rotate(t.get('rotation'), q)
    return tuple(q[k] + c[k] + t.get('translation')[k] for k in range(3))


def fmt(values):
    return ' '.join('%.6f' % v for v in values)


def walk(node, transforms, out):
    if node is None:
        return
    if node.kind == 'Viewpoint':
        out.append('viewpoint %s %s %s' % (fmt(node.get('position')),
                                           fmt(node.get('orientation')),
                                           fmt([node.get('fieldOfView')])))
        fov = node.get('fieldOfView')
        if not 0 < fov < math.pi:
            raise VrmlError('line %d: fieldOfView %g outside (0, pi)' % (node.line, fov))
    elif node.kind == 'Shape':
        out.append(shape(node, transforms))
    elif node.kind in ('Transform', 'Group', 'Billboard', 'Anchor'):
        inner = transforms + [node] if node.kind == 'Transform' else transforms
        for child in node.fields.get('children', []):
            walk(child, inner, out)


def shape(node, transforms):
    colour, url = (1.0, 1.0, 1.0), '-'
    appearance = node.get('appearance')
    if appearance is not None:
        material = appearance.get('material')
        if material is not None:
            colour = material.get('diffuseColor')
        texture = appearance.get('texture')
        if texture is not None and texture.kind == 'ImageTexture':
            urls = texture.get('url') or []
            url = urls[0] if urls else '-'
    geometry = node.get('geometry')
    points, faces, texcoords = [], [], 0
    if geometry is not None and geometry.kind == 'IndexedFaceSet':
        coord = geometry.get('coord')
        points = coord.get('point') or [] if coord is not None else []
        index = geometry.get('coordIndex') or []
        faces = faces_of(index, len(points), 'coordIndex', geometry.line)
        tc = geometry.get('texCoord')
        if tc is not None:
            texcoords = len(tc.get('point') or [])
            tci = geometry.get('texCoordIndex')
            if tci:
                tfaces = faces_of(tci, texcoords, 'texCoordIndex', geometry.line)
                if [len(f) for f in tfaces] != [len(f) for f in faces]:
                    raise VrmlError('line %d: texCoordIndex does not match coordIndex'
                                    % geometry.line)
            elif texcoords < len(points):
                raise VrmlError('line %d: fewer texture coordinates than points'
                                % geometry.line)
        if geometry.get('creaseAngle') is not None and geometry.get('creaseAngle') < 0:
            raise VrmlError('line %d: negative creaseAngle' % geometry.line)
    world = []
    for p in points:
        for t in reversed(transforms):
            p = apply(t, p)
        world.append(p)
    lo = [min(p[k] for p in world) for k in range(3)] if world else [0, 0, 0]
    hi = [max(p[k] for p in world) for k in range(3)] if world else [0, 0, 0]
    return 'shape %s points %d faces %d texture %s texcoords %d min %s max %s' % (
        fmt(colour), len(points), len(faces), url, texcoords, fmt(lo), fmt(hi))


def main(argv):
    if len(argv) != 2:
        print('usage: vrml97_read.py world.wrl')
        return 2
    try:
        with open(argv[1], 'rb') as f:
            raw = f.read()
        try:
            text = raw.decode('utf-8')
        except UnicodeDecodeError:
            raise VrmlError('the file is not UTF-8') from None
        out = []
        for root in Reader(text).scene():
            walk(root, [], out)
    except VrmlError as e:
        print('error: %s' % e)
        return 1
    for line in out:
        print(line)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
