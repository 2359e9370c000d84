/*
 * Turns a key of up to 256 bits into 48 rotation and 48 masking subkeys and uses them to encrypt
 * and decrypt 16-byte blocks, singly, in runs and in CBC mode. ExpandKey has to fill both subkey
 * arrays before a block is processed, since the block paths only read them. A block travels as
 * four big-endian words through twelve quad-rounds, and decryption reuses the encryption rounds
 * with the subkey sets in reverse order. Bulk work goes first to the selected wide kernel, which
 * reports how many blocks it did, and scalar code finishes the rest. CBC encryption stays serial,
 * because each block needs the ciphertext before it.
 */
#include "cast256.h"

#include "bytes.h"
#include "cast256_kernels.h"
#include "cpu_features.h"

#include <cstring>

namespace sealwick {

namespace {

// The S-boxes S1, S2, S3, S4 of CAST-256, which RFC 2612 shares with CAST-128
// (RFC 2144, Appendix A, "S-Box S1" to "S-Box S4").
// clang-format off
alignas(64) constexpr std::array<std::array<uint32_t, 256>, 4> CastSBoxes = {{
    {{ // S1
        0x30FB40D4, 0x9FA0FF0B, 0x6BECCD2F, 0x3F258C7A, 0x1E213F2F, 0x9C004DD3,
        0x6003E540, 0xCF9FC949, 0xBFD4AF27, 0x88BBBDB5, 0xE2034090, 0x98D09675,
        0x6E63A0E0, 0x15C361D2, 0xC2E7661D, 0x22D4FF8E, 0x28683B6F, 0xC07FD059,
        0xFF2379C8, 0x775F50E2, 0x43C340D3, 0xDF2F8656, 0x887CA41A, 0xA2D2BD2D,
        0xA1C9E0D6, 0x346C4819, 0x61B76D87, 0x22540F2F, 0x2ABE32E1, 0xAA54166B,
        0x22568E3A, 0xA2D341D0, 0x66DB40C8, 0xA784392F, 0x004DFF2F, 0x2DB9D2DE,
        0x97943FAC, 0x4A97C1D8, 0x527644B7, 0xB5F437A7, 0xB82CBAEF, 0xD751D159,
        0x6FF7F0ED, 0x5A097A1F, 0x827B68D0, 0x90ECF52E, 0x22B0C054, 0xBC8E5935,
        0x4B6D2F7F, 0x50BB64A2, 0xD2664910, 0xBEE5812D, 0xB7332290, 0xE93B159F,
        0xB48EE411, 0x4BFF345D, 0xFD45C240, 0xAD31973F, 0xC4F6D02E, 0x55FC8165,
        0xD5B1CAAD, 0xA1AC2DAE, 0xA2D4B76D, 0xC19B0C50, 0x882240F2, 0x0C6E4F38,
        0xA4E4BFD7, 0x4F5BA272, 0x564C1D2F, 0xC59C5319, 0xB949E354, 0xB04669FE,
        0xB1B6AB8A, 0xC71358DD, 0x6385C545, 0x110F935D, 0x57538AD5, 0x6A390493,
        0xE63D37E0, 0x2A54F6B3, 0x3A787D5F, 0x6276A0B5, 0x19A6FCDF, 0x7A42206A,
        0x29F9D4D5, 0xF61B1891, 0xBB72275E, 0xAA508167, 0x38901091, 0xC6B505EB,
        0x84C7CB8C, 0x2AD75A0F, 0x874A1427, 0xA2D1936B, 0x2AD286AF, 0xAA56D291,
        0xD7894360, 0x425C750D, 0x93B39E26, 0x187184C9, 0x6C00B32D, 0x73E2BB14,
        0xA0BEBC3C, 0x54623779, 0x64459EAB, 0x3F328B82, 0x7718CF82, 0x59A2CEA6,
        0x04EE002E, 0x89FE78E6, 0x3FAB0950, 0x325FF6C2, 0x81383F05, 0x6963C5C8,
        0x76CB5AD6, 0xD49974C9, 0xCA180DCF, 0x380782D5, 0xC7FA5CF6, 0x8AC31511,
        0x35E79E13, 0x47DA91D0, 0xF40F9086, 0xA7E2419E, 0x31366241, 0x051EF495,
        0xAA573B04, 0x4A805D8D, 0x548300D0, 0x00322A3C, 0xBF64CDDF, 0xBA57A68E,
        0x75C6372B, 0x50AFD341, 0xA7C13275, 0x915A0BF5, 0x6B54BFAB, 0x2B0B1426,
        0xAB4CC9D7, 0x449CCD82, 0xF7FBF265, 0xAB85C5F3, 0x1B55DB94, 0xAAD4E324,
        0xCFA4BD3F, 0x2DEAA3E2, 0x9E204D02, 0xC8BD25AC, 0xEADF55B3, 0xD5BD9E98,
        0xE31231B2, 0x2AD5AD6C, 0x954329DE, 0xADBE4528, 0xD8710F69, 0xAA51C90F,
        0xAA786BF6, 0x22513F1E, 0xAA51A79B, 0x2AD344CC, 0x7B5A41F0, 0xD37CFBAD,
        0x1B069505, 0x41ECE491, 0xB4C332E6, 0x032268D4, 0xC9600ACC, 0xCE387E6D,
        0xBF6BB16C, 0x6A70FB78, 0x0D03D9C9, 0xD4DF39DE, 0xE01063DA, 0x4736F464,
        0x5AD328D8, 0xB347CC96, 0x75BB0FC3, 0x98511BFB, 0x4FFBCC35, 0xB58BCF6A,
        0xE11F0ABC, 0xBFC5FE4A, 0xA70AEC10, 0xAC39570A, 0x3F04442F, 0x6188B153,
        0xE0397A2E, 0x5727CB79, 0x9CEB418F, 0x1CACD68D, 0x2AD37C96, 0x0175CB9D,
        0xC69DFF09, 0xC75B65F0, 0xD9DB40D8, 0xEC0E7779, 0x4744EAD4, 0xB11C3274,
        0xDD24CB9E, 0x7E1C54BD, 0xF01144F9, 0xD2240EB1, 0x9675B3FD, 0xA3AC3755,
        0xD47C27AF, 0x51C85F4D, 0x56907596, 0xA5BB15E6, 0x580304F0, 0xCA042CF1,
        0x011A37EA, 0x8DBFAADB, 0x35BA3E4A, 0x3526FFA0, 0xC37B4D09, 0xBC306ED9,
        0x98A52666, 0x5648F725, 0xFF5E569D, 0x0CED63D0, 0x7C63B2CF, 0x700B45E1,
        0xD5EA50F1, 0x85A92872, 0xAF1FBDA7, 0xD4234870, 0xA7870BF3, 0x2D3B4D79,
        0x42E04198, 0x0CD0EDE7, 0x26470DB8, 0xF881814C, 0x474D6AD7, 0x7C0C5E5C,
        0xD1231959, 0x381B7298, 0xF5D2F4DB, 0xAB838653, 0x6E2F1E23, 0x83719C9E,
        0xBD91E046, 0x9A56456E, 0xDC39200C, 0x20C8C571, 0x962BDA1C, 0xE1E696FF,
        0xB141AB08, 0x7CCA89B9, 0x1A69E783, 0x02CC4843, 0xA2F7C579, 0x429EF47D,
        0x427B169C, 0x5AC9F049, 0xDD8F0F00, 0x5C8165BF,
    }},
    {{ // S2
        0x1F201094, 0xEF0BA75B, 0x69E3CF7E, 0x393F4380, 0xFE61CF7A, 0xEEC5207A,
        0x55889C94, 0x72FC0651, 0xADA7EF79, 0x4E1D7235, 0xD55A63CE, 0xDE0436BA,
        0x99C430EF, 0x5F0C0794, 0x18DCDB7D, 0xA1D6EFF3, 0xA0B52F7B, 0x59E83605,
        0xEE15B094, 0xE9FFD909, 0xDC440086, 0xEF944459, 0xBA83CCB3, 0xE0C3CDFB,
        0xD1DA4181, 0x3B092AB1, 0xF997F1C1, 0xA5E6CF7B, 0x01420DDB, 0xE4E7EF5B,
        0x25A1FF41, 0xE180F806, 0x1FC41080, 0x179BEE7A, 0xD37AC6A9, 0xFE5830A4,
        0x98DE8B7F, 0x77E83F4E, 0x79929269, 0x24FA9F7B, 0xE113C85B, 0xACC40083,
        0xD7503525, 0xF7EA615F, 0x62143154, 0x0D554B63, 0x5D681121, 0xC866C359,
        0x3D63CF73, 0xCEE234C0, 0xD4D87E87, 0x5C672B21, 0x071F6181, 0x39F7627F,
        0x361E3084, 0xE4EB573B, 0x602F64A4, 0xD63ACD9C, 0x1BBC4635, 0x9E81032D,
        0x2701F50C, 0x99847AB4, 0xA0E3DF79, 0xBA6CF38C, 0x10843094, 0x2537A95E,
        0xF46F6FFE, 0xA1FF3B1F, 0x208CFB6A, 0x8F458C74, 0xD9E0A227, 0x4EC73A34,
        0xFC884F69, 0x3E4DE8DF, 0xEF0E0088, 0x3559648D, 0x8A45388C, 0x1D804366,
        0x721D9BFD, 0xA58684BB, 0xE8256333, 0x844E8212, 0x128D8098, 0xFED33FB4,
        0xCE280AE1, 0x27E19BA5, 0xD5A6C252, 0xE49754BD, 0xC5D655DD, 0xEB667064,
        0x77840B4D, 0xA1B6A801, 0x84DB26A9, 0xE0B56714, 0x21F043B7, 0xE5D05860,
        0x54F03084, 0x066FF472, 0xA31AA153, 0xDADC4755, 0xB5625DBF, 0x68561BE6,
        0x83CA6B94, 0x2D6ED23B, 0xECCF01DB, 0xA6D3D0BA, 0xB6803D5C, 0xAF77A709,
        0x33B4A34C, 0x397BC8D6, 0x5EE22B95, 0x5F0E5304, 0x81ED6F61, 0x20E74364,
        0xB45E1378, 0xDE18639B, 0x881CA122, 0xB96726D1, 0x8049A7E8, 0x22B7DA7B,
        0x5E552D25, 0x5272D237, 0x79D2951C, 0xC60D894C, 0x488CB402, 0x1BA4FE5B,
        0xA4B09F6B, 0x1CA815CF, 0xA20C3005, 0x8871DF63, 0xB9DE2FCB, 0x0CC6C9E9,
        0x0BEEFF53, 0xE3214517, 0xB4542835, 0x9F63293C, 0xEE41E729, 0x6E1D2D7C,
        0x50045286, 0x1E6685F3, 0xF33401C6, 0x30A22C95, 0x31A70850, 0x60930F13,
        0x73F98417, 0xA1269859, 0xEC645C44, 0x52C877A9, 0xCDFF33A6, 0xA02B1741,
        0x7CBAD9A2, 0x2180036F, 0x50D99C08, 0xCB3F4861, 0xC26BD765, 0x64A3F6AB,
        0x80342676, 0x25A75E7B, 0xE4E6D1FC, 0x20C710E6, 0xCDF0B680, 0x17844D3B,
        0x31EEF84D, 0x7E0824E4, 0x2CCB49EB, 0x846A3BAE, 0x8FF77888, 0xEE5D60F6,
        0x7AF75673, 0x2FDD5CDB, 0xA11631C1, 0x30F66F43, 0xB3FAEC54, 0x157FD7FA,
        0xEF8579CC, 0xD152DE58, 0xDB2FFD5E, 0x8F32CE19, 0x306AF97A, 0x02F03EF8,
        0x99319AD5, 0xC242FA0F, 0xA7E3EBB0, 0xC68E4906, 0xB8DA230C, 0x80823028,
        0xDCDEF3C8, 0xD35FB171, 0x088A1BC8, 0xBEC0C560, 0x61A3C9E8, 0xBCA8F54D,
        0xC72FEFFA, 0x22822E99, 0x82C570B4, 0xD8D94E89, 0x8B1C34BC, 0x301E16E6,
        0x273BE979, 0xB0FFEAA6, 0x61D9B8C6, 0x00B24869, 0xB7FFCE3F, 0x08DC283B,
        0x43DAF65A, 0xF7E19798, 0x7619B72F, 0x8F1C9BA4, 0xDC8637A0, 0x16A7D3B1,
        0x9FC393B7, 0xA7136EEB, 0xC6BCC63E, 0x1A513742, 0xEF6828BC, 0x520365D6,
        0x2D6A77AB, 0x3527ED4B, 0x821FD216, 0x095C6E2E, 0xDB92F2FB, 0x5EEA29CB,
        0x145892F5, 0x91584F7F, 0x5483697B, 0x2667A8CC, 0x85196048, 0x8C4BACEA,
        0x833860D4, 0x0D23E0F9, 0x6C387E8A, 0x0AE6D249, 0xB284600C, 0xD835731D,
        0xDCB1C647, 0xAC4C56EA, 0x3EBD81B3, 0x230EABB0, 0x6438BC87, 0xF0B5B1FA,
        0x8F5EA2B3, 0xFC184642, 0x0A036B7A, 0x4FB089BD, 0x649DA589, 0xA345415E,
        0x5C038323, 0x3E5D3BB9, 0x43D79572, 0x7E6DD07C, 0x06DFDF1E, 0x6C6CC4EF,
        0x7160A539, 0x73BFBE70, 0x83877605, 0x4523ECF1,
    }},
    {{ // S3
        0x8DEFC240, 0x25FA5D9F, 0xEB903DBF, 0xE810C907, 0x47607FFF, 0x369FE44B,
        0x8C1FC644, 0xAECECA90, 0xBEB1F9BF, 0xEEFBCAEA, 0xE8CF1950, 0x51DF07AE,
        0x920E8806, 0xF0AD0548, 0xE13C8D83, 0x927010D5, 0x11107D9F, 0x07647DB9,
        0xB2E3E4D4, 0x3D4F285E, 0xB9AFA820, 0xFADE82E0, 0xA067268B, 0x8272792E,
        0x553FB2C0, 0x489AE22B, 0xD4EF9794, 0x125E3FBC, 0x21FFFCEE, 0x825B1BFD,
        0x9255C5ED, 0x1257A240, 0x4E1A8302, 0xBAE07FFF, 0x528246E7, 0x8E57140E,
        0x3373F7BF, 0x8C9F8188, 0xA6FC4EE8, 0xC982B5A5, 0xA8C01DB7, 0x579FC264,
        0x67094F31, 0xF2BD3F5F, 0x40FFF7C1, 0x1FB78DFC, 0x8E6BD2C1, 0x437BE59B,
        0x99B03DBF, 0xB5DBC64B, 0x638DC0E6, 0x55819D99, 0xA197C81C, 0x4A012D6E,
        0xC5884A28, 0xCCC36F71, 0xB843C213, 0x6C0743F1, 0x8309893C, 0x0FEDDD5F,
        0x2F7FE850, 0xD7C07F7E, 0x02507FBF, 0x5AFB9A04, 0xA747D2D0, 0x1651192E,
        0xAF70BF3E, 0x58C31380, 0x5F98302E, 0x727CC3C4, 0x0A0FB402, 0x0F7FEF82,
        0x8C96FDAD, 0x5D2C2AAE, 0x8EE99A49, 0x50DA88B8, 0x8427F4A0, 0x1EAC5790,
        0x796FB449, 0x8252DC15, 0xEFBD7D9B, 0xA672597D, 0xADA840D8, 0x45F54504,
        0xFA5D7403, 0xE83EC305, 0x4F91751A, 0x925669C2, 0x23EFE941, 0xA903F12E,
        0x60270DF2, 0x0276E4B6, 0x94FD6574, 0x927985B2, 0x8276DBCB, 0x02778176,
        0xF8AF918D, 0x4E48F79E, 0x8F616DDF, 0xE29D840E, 0x842F7D83, 0x340CE5C8,
        0x96BBB682, 0x93B4B148, 0xEF303CAB, 0x984FAF28, 0x779FAF9B, 0x92DC560D,
        0x224D1E20, 0x8437AA88, 0x7D29DC96, 0x2756D3DC, 0x8B907CEE, 0xB51FD240,
        0xE7C07CE3, 0xE566B4A1, 0xC3E9615E, 0x3CF8209D, 0x6094D1E3, 0xCD9CA341,
        0x5C76460E, 0x00EA983B, 0xD4D67881, 0xFD47572C, 0xF76CEDD9, 0xBDA8229C,
        0x127DADAA, 0x438A074E, 0x1F97C090, 0x081BDB8A, 0x93A07EBE, 0xB938CA15,
        0x97B03CFF, 0x3DC2C0F8, 0x8D1AB2EC, 0x64380E51, 0x68CC7BFB, 0xD90F2788,
        0x12490181, 0x5DE5FFD4, 0xDD7EF86A, 0x76A2E214, 0xB9A40368, 0x925D958F,
        0x4B39FFFA, 0xBA39AEE9, 0xA4FFD30B, 0xFAF7933B, 0x6D498623, 0x193CBCFA,
        0x27627545, 0x825CF47A, 0x61BD8BA0, 0xD11E42D1, 0xCEAD04F4, 0x127EA392,
        0x10428DB7, 0x8272A972, 0x9270C4A8, 0x127DE50B, 0x285BA1C8, 0x3C62F44F,
        0x35C0EAA5, 0xE805D231, 0x428929FB, 0xB4FCDF82, 0x4FB66A53, 0x0E7DC15B,
        0x1F081FAB, 0x108618AE, 0xFCFD086D, 0xF9FF2889, 0x694BCC11, 0x236A5CAE,
        0x12DECA4D, 0x2C3F8CC5, 0xD2D02DFE, 0xF8EF5896, 0xE4CF52DA, 0x95155B67,
        0x494A488C, 0xB9B6A80C, 0x5C8F82BC, 0x89D36B45, 0x3A609437, 0xEC00C9A9,
        0x44715253, 0x0A874B49, 0xD773BC40, 0x7C34671C, 0x02717EF6, 0x4FEB5536,
        0xA2D02FFF, 0xD2BF60C4, 0xD43F03C0, 0x50B4EF6D, 0x07478CD1, 0x006E1888,
        0xA2E53F55, 0xB9E6D4BC, 0xA2048016, 0x97573833, 0xD7207D67, 0xDE0F8F3D,
        0x72F87B33, 0xABCC4F33, 0x7688C55D, 0x7B00A6B0, 0x947B0001, 0x570075D2,
        0xF9BB88F8, 0x8942019E, 0x4264A5FF, 0x856302E0, 0x72DBD92B, 0xEE971B69,
        0x6EA22FDE, 0x5F08AE2B, 0xAF7A616D, 0xE5C98767, 0xCF1FEBD2, 0x61EFC8C2,
        0xF1AC2571, 0xCC8239C2, 0x67214CB8, 0xB1E583D1, 0xB7DC3E62, 0x7F10BDCE,
        0xF90A5C38, 0x0FF0443D, 0x606E6DC6, 0x60543A49, 0x5727C148, 0x2BE98A1D,
        0x8AB41738, 0x20E1BE24, 0xAF96DA0F, 0x68458425, 0x99833BE5, 0x600D457D,
        0x282F9350, 0x8334B362, 0xD91D1120, 0x2B6D8DA0, 0x642B1E31, 0x9C305A00,
        0x52BCE688, 0x1B03588A, 0xF7BAEFD5, 0x4142ED9C, 0xA4315C11, 0x83323EC5,
        0xDFEF4636, 0xA133C501, 0xE9D3531C, 0xEE353783,
    }},
    {{ // S4
        0x9DB30420, 0x1FB6E9DE, 0xA7BE7BEF, 0xD273A298, 0x4A4F7BDB, 0x64AD8C57,
        0x85510443, 0xFA020ED1, 0x7E287AFF, 0xE60FB663, 0x095F35A1, 0x79EBF120,
        0xFD059D43, 0x6497B7B1, 0xF3641F63, 0x241E4ADF, 0x28147F5F, 0x4FA2B8CD,
        0xC9430040, 0x0CC32220, 0xFDD30B30, 0xC0A5374F, 0x1D2D00D9, 0x24147B15,
        0xEE4D111A, 0x0FCA5167, 0x71FF904C, 0x2D195FFE, 0x1A05645F, 0x0C13FEFE,
        0x081B08CA, 0x05170121, 0x80530100, 0xE83E5EFE, 0xAC9AF4F8, 0x7FE72701,
        0xD2B8EE5F, 0x06DF4261, 0xBB9E9B8A, 0x7293EA25, 0xCE84FFDF, 0xF5718801,
        0x3DD64B04, 0xA26F263B, 0x7ED48400, 0x547EEBE6, 0x446D4CA0, 0x6CF3D6F5,
        0x2649ABDF, 0xAEA0C7F5, 0x36338CC1, 0x503F7E93, 0xD3772061, 0x11B638E1,
        0x72500E03, 0xF80EB2BB, 0xABE0502E, 0xEC8D77DE, 0x57971E81, 0xE14F6746,
        0xC9335400, 0x6920318F, 0x081DBB99, 0xFFC304A5, 0x4D351805, 0x7F3D5CE3,
        0xA6C866C6, 0x5D5BCCA9, 0xDAEC6FEA, 0x9F926F91, 0x9F46222F, 0x3991467D,
        0xA5BF6D8E, 0x1143C44F, 0x43958302, 0xD0214EEB, 0x022083B8, 0x3FB6180C,
        0x18F8931E, 0x281658E6, 0x26486E3E, 0x8BD78A70, 0x7477E4C1, 0xB506E07C,
        0xF32D0A25, 0x79098B02, 0xE4EABB81, 0x28123B23, 0x69DEAD38, 0x1574CA16,
        0xDF871B62, 0x211C40B7, 0xA51A9EF9, 0x0014377B, 0x041E8AC8, 0x09114003,
        0xBD59E4D2, 0xE3D156D5, 0x4FE876D5, 0x2F91A340, 0x557BE8DE, 0x00EAE4A7,
        0x0CE5C2EC, 0x4DB4BBA6, 0xE756BDFF, 0xDD3369AC, 0xEC17B035, 0x06572327,
        0x99AFC8B0, 0x56C8C391, 0x6B65811C, 0x5E146119, 0x6E85CB75, 0xBE07C002,
        0xC2325577, 0x893FF4EC, 0x5BBFC92D, 0xD0EC3B25, 0xB7801AB7, 0x8D6D3B24,
        0x20C763EF, 0xC366A5FC, 0x9C382880, 0x0ACE3205, 0xAAC9548A, 0xECA1D7C7,
        0x041AFA32, 0x1D16625A, 0x6701902C, 0x9B757A54, 0x31D477F7, 0x9126B031,
        0x36CC6FDB, 0xC70B8B46, 0xD9E66A48, 0x56E55A79, 0x026A4CEB, 0x52437EFF,
        0x2F8F76B4, 0x0DF980A5, 0x8674CDE3, 0xEDDA04EB, 0x17A9BE04, 0x2C18F4DF,
        0xB7747F9D, 0xAB2AF7B4, 0xEFC34D20, 0x2E096B7C, 0x1741A254, 0xE5B6A035,
        0x213D42F6, 0x2C1C7C26, 0x61C2F50F, 0x6552DAF9, 0xD2C231F8, 0x25130F69,
        0xD8167FA2, 0x0418F2C8, 0x001A96A6, 0x0D1526AB, 0x63315C21, 0x5E0A72EC,
        0x49BAFEFD, 0x187908D9, 0x8D0DBD86, 0x311170A7, 0x3E9B640C, 0xCC3E10D7,
        0xD5CAD3B6, 0x0CAEC388, 0xF73001E1, 0x6C728AFF, 0x71EAE2A1, 0x1F9AF36E,
        0xCFCBD12F, 0xC1DE8417, 0xAC07BE6B, 0xCB44A1D8, 0x8B9B0F56, 0x013988C3,
        0xB1C52FCA, 0xB4BE31CD, 0xD8782806, 0x12A3A4E2, 0x6F7DE532, 0x58FD7EB6,
        0xD01EE900, 0x24ADFFC2, 0xF4990FC5, 0x9711AAC5, 0x001D7B95, 0x82E5E7D2,
        0x109873F6, 0x00613096, 0xC32D9521, 0xADA121FF, 0x29908415, 0x7FBB977F,
        0xAF9EB3DB, 0x29C9ED2A, 0x5CE2A465, 0xA730F32C, 0xD0AA3FE8, 0x8A5CC091,
        0xD49E2CE7, 0x0CE454A9, 0xD60ACD86, 0x015F1919, 0x77079103, 0xDEA03AF6,
        0x78A8565E, 0xDEE356DF, 0x21F05CBE, 0x8B75E387, 0xB3C50651, 0xB8A5C3EF,
        0xD8EEB6D2, 0xE523BE77, 0xC2154529, 0x2F69EFDF, 0xAFE67AFB, 0xF470C4B2,
        0xF3E0EB5B, 0xD6CC9876, 0x39E4460C, 0x1FDA8538, 0x1987832F, 0xCA007367,
        0xA99144F8, 0x296B299E, 0x492FC295, 0x9266BEAB, 0xB5676E69, 0x9BD3DDDA,
        0xDF7E052F, 0xDB25701C, 0x1B5E51EE, 0xF65324E6, 0x6AFCE36C, 0x0316CC04,
        0x8644213E, 0xB7DC59D0, 0x7965291F, 0xCCD6FD43, 0x41823979, 0x932BCDF6,
        0xB657C34D, 0x4EDFD282, 0x7AE5290C, 0x3CB9536B, 0x851E20FE, 0x9833557E,
        0x13ECF0B0, 0xD3FFB372, 0x3F85C5C1, 0x0AEF7ED2,
    }},
}};
// clang-format on

// The three round functions of RFC 2612, on a data word x with a rotation subkey kr and a masking
// subkey km; the bytes of I = ROL(km op x, kr) index S1..S4 from the most significant down.
// The byte at bits 16-23 would take a shift and a zero-extension; it comes instead from a second
// rotation by kr + 16, which runs beside the first, so every index is one step from I. f1 and f2 regroup
// the RFC's terms into equal ones modulo 2^32 that need one step less after the loads.
struct CastIndices {
    // Table indices for S1, S2, S3 and S4 in that order, each 0..255, so a lookup in a 256-entry
    // table needs no bounds check.
    uint32_t a, b, c, d;
};

// Splits the rotated word into its four bytes. With v = 0x12345678 and kr = 0, i is 0x12345678 and
// j is 0x56781234, which gives the indices 0x12, 0x34, 0x56 and 0x78.
[[nodiscard, gnu::always_inline]] inline CastIndices Indices(uint32_t v, uint32_t kr)
{
    const uint32_t i = Rotl32(v, static_cast<int>(kr));
    // The amount here goes past 31: up to 47 with a stored subkey, and far higher from the key
    // schedule, whose cr is never reduced. The result is right only because a rotation count acts
    // modulo 32.
    const uint32_t j = Rotl32(v, static_cast<int>(kr + 16));
    return {i >> 24, j & 0xFF, (i >> 8) & 0xFF, i & 0xFF};
}

// Used for the first and last round of a quad-round. The sum km + x wraps modulo 2^32, as the
// cipher requires, which is why all the arithmetic stays in uint32_t.
[[nodiscard, gnu::always_inline]] inline uint32_t F1(uint32_t x, uint32_t kr, uint32_t km)
{
    const CastIndices i = Indices(km + x, kr);
    const auto& s = CastSBoxes;
    // The two brackets do not depend on each other, so they can be computed side by side. The wrap
    // does no harm: if the xor gives 5, S3 gives 7 and S4 gives 1, both (5 - 7) + 1 and 5 + (1 -
    // 7) end at 0xFFFFFFFF.
    return (s[0][i.a] ^ s[1][i.b]) + (s[3][i.d] - s[2][i.c]);
}

// The variant that mixes the masking key in by xor, so the operation differs from F1 and F3 even
// before the table lookups.
[[nodiscard, gnu::always_inline]] inline uint32_t F2(uint32_t x, uint32_t kr, uint32_t km)
{
    const CastIndices i = Indices(km ^ x, kr);
    const auto& s = CastSBoxes;
    // Adding S3 before subtracting S2 leaves the sum unchanged, but the xor with S4 has to stay
    // last: xor and addition modulo 2^32 cannot be swapped.
    return ((s[0][i.a] + s[2][i.c]) - s[1][i.b]) ^ s[3][i.d];
}

// The operand order matters here: the index word comes from km - x, and x - km would select other
// table entries.
[[nodiscard, gnu::always_inline]] inline uint32_t F3(uint32_t x, uint32_t kr, uint32_t km)
{
    const CastIndices i = Indices(km - x, kr);
    const auto& s = CastSBoxes;
    // The xor stands between the addition and the subtraction, so these terms cannot be regrouped
    // as in F1 and must be evaluated in this order.
    return ((s[0][i.a] + s[1][i.b]) ^ s[2][i.c]) - s[3][i.d];
}

// The words A, B, C, D of N independent blocks.
template <size_t N>
using CastWords = std::array<std::array<uint32_t, 4>, N>;

// The forward quad-round Q with the sets of quad-round q (RFC 2612):
// C ^= f1(D), B ^= f2(C), A ^= f3(B), D ^= f1(A).
template <size_t N>
[[gnu::always_inline]] inline void Q(CastWords<N>& w, const uint32_t* kr, const uint32_t* km, size_t q)
{
    // First subkey of the set: q = 0 uses entries 0..3 and q = 11 uses 44..47, the end of the
    // 48-entry arrays, so q must not exceed 11.
    const size_t k = 4 * q;
#pragma GCC unroll 4
    // Each round is applied to all N blocks before the next one starts. The blocks share no data,
    // so their table loads can overlap, while the rounds within one block would have to wait for
    // each other. The reference is needed because the words are updated in place.
    for (auto& s : w) {
        s[2] ^= F1(s[3], kr[k], km[k]);
    }
#pragma GCC unroll 4
    for (auto& s : w) {
        // Reads the C that the loop above has just changed. Every round depends on the one before
        // it in this way, so the four loops must keep their order.
        s[1] ^= F2(s[2], kr[k + 1], km[k + 1]);
    }
#pragma GCC unroll 4
    for (auto& s : w) {
        s[0] ^= F3(s[1], kr[k + 2], km[k + 2]);
    }
#pragma GCC unroll 4
    for (auto& s : w) {
        s[3] ^= F1(s[0], kr[k + 3], km[k + 3]);
    }
}

// The reverse quad-round QBAR: D ^= f1(A), A ^= f3(B), B ^= f2(C), C ^= f1(D).
template <size_t N>
[[gnu::always_inline]] inline void QBar(CastWords<N>& w, const uint32_t* kr, const uint32_t* km, size_t q)
{
    // Undoes Q for the same q: the same four subkeys are taken from last to first. Q ends with D
    // ^= f1(A) and leaves A alone after that, so repeating this xor first cancels it and restores
    // the D that the earlier rounds saw; the other three steps cancel in the same way.
    const size_t k = 4 * q;
#pragma GCC unroll 4
    for (auto& s : w) {
        s[3] ^= F1(s[0], kr[k + 3], km[k + 3]);
    }
#pragma GCC unroll 4
    for (auto& s : w) {
        s[0] ^= F3(s[1], kr[k + 2], km[k + 2]);
    }
#pragma GCC unroll 4
    for (auto& s : w) {
        s[1] ^= F2(s[2], kr[k + 1], km[k + 1]);
    }
#pragma GCC unroll 4
    for (auto& s : w) {
        s[2] ^= F1(s[3], kr[k], km[k]);
    }
}

// Six forward quad-rounds, then six reverse ones, written out so that every subkey index is a constant.
template <size_t N>
[[gnu::always_inline]] inline void EncryptWords(CastWords<N>& w, const uint32_t* kr, const uint32_t* km)
{
    // The change from Q to QBar after set 5 is part of the cipher. Twelve calls of four rounds
    // make the 48 rounds, and each of the sets 0..11 is used once.
    Q(w, kr, km, 0);
    Q(w, kr, km, 1);
    Q(w, kr, km, 2);
    Q(w, kr, km, 3);
    Q(w, kr, km, 4);
    Q(w, kr, km, 5);
    QBar(w, kr, km, 6);
    QBar(w, kr, km, 7);
    QBar(w, kr, km, 8);
    QBar(w, kr, km, 9);
    QBar(w, kr, km, 10);
    QBar(w, kr, km, 11);
}

// The same with the quad-round sets in reverse order.
template <size_t N>
[[gnu::always_inline]] inline void DecryptWords(CastWords<N>& w, const uint32_t* kr, const uint32_t* km)
{
    // Encryption ends with QBar on set 11, so its inverse, Q on set 11, comes first here. The
    // pairing continues down to QBar on set 0, which cancels the first Q of encryption. A change
    // to either sequence needs the mirrored change in the other.
    Q(w, kr, km, 11);
    Q(w, kr, km, 10);
    Q(w, kr, km, 9);
    Q(w, kr, km, 8);
    Q(w, kr, km, 7);
    Q(w, kr, km, 6);
    QBar(w, kr, km, 5);
    QBar(w, kr, km, 4);
    QBar(w, kr, km, 3);
    QBar(w, kr, km, 2);
    QBar(w, kr, km, 1);
    QBar(w, kr, km, 0);
}

// Reads 16 bytes as four words with the most significant byte first, so a block ending in 01 23 45
// 67 gives s[3] = 0x01234567 on any host.
[[gnu::always_inline]] inline void LoadBlock(const uint8_t* in, std::array<uint32_t, 4>& s)
{
    for (size_t k = 0; k < 4; ++k) {
        s[k] = LoadBe32(in + 4 * k);
    }
}

// The inverse of LoadBlock. It writes 16 bytes in the same big-endian order, so a load followed by
// a store gives back the same bytes.
[[gnu::always_inline]] inline void StoreBlock(uint8_t* out, const std::array<uint32_t, 4>& s)
{
    for (size_t k = 0; k < 4; ++k) {
        StoreBe32(out + 4 * k, s[k]);
    }
}

// Reads exactly 16 * N bytes, with block j at offset 16 * j. The words of one block stay together
// in w[j], unlike the wide kernels, which spread a block over several registers.
template <size_t N>
[[gnu::always_inline]] inline void LoadWords(const uint8_t* in, CastWords<N>& w)
{
    for (size_t j = 0; j < N; ++j) {
        LoadBlock(in + 16 * j, w[j]);
    }
}

// Writes exactly 16 * N bytes. Callers that work in place rely on this being called only after all
// N blocks have been loaded.
template <size_t N>
[[gnu::always_inline]] inline void StoreWords(uint8_t* out, const CastWords<N>& w)
{
    for (size_t j = 0; j < N; ++j) {
        StoreBlock(out + 16 * j, w[j]);
    }
}

// The forward octave W of the key schedule on the key words A..H (k[0..7]). Tm and Tr are arithmetic
// sequences (Cm += 0x6ED9EBA1, Cr += 17), so each octave generates its own eight pairs from where the
// previous one stopped instead of reading the RFC's table. Cr grows without reduction: only its low five
// bits act as a rotation.
inline void Octave(std::array<uint32_t, 8>& k, uint32_t& cm, uint32_t& cr)
{
    // Both arrays hold only public constants that are the same for every key, so they are not
    // wiped, unlike the key words in ExpandKey.
    std::array<uint32_t, 8> tm;
    std::array<uint32_t, 8> tr;
    // In the first octave tm starts 0x5A827999, 0xC95C653A and tr starts 19, 36, where 36 rotates
    // by 4. Eight steps add 136 to cr, so the second octave starts at 155, a rotation by 27. cm
    // wraps modulo 2^32.
    for (size_t j = 0; j < 8; ++j) {
        tm[j] = cm;
        cm += 0x6ED9EBA1;
        tr[j] = cr;
        cr += 17;
    }
    // Every step takes the word the step before has just changed, so the eight lines form one
    // chain and cannot be reordered. H is the input of the first step and the last word to change,
    // which carries the result into the next octave.
    k[6] ^= F1(k[7], tr[0], tm[0]); // G ^= f1(H)
    k[5] ^= F2(k[6], tr[1], tm[1]); // F ^= f2(G)
    k[4] ^= F3(k[5], tr[2], tm[2]); // E ^= f3(F)
    k[3] ^= F1(k[4], tr[3], tm[3]); // D ^= f1(E)
    k[2] ^= F2(k[3], tr[4], tm[4]); // C ^= f2(D)
    k[1] ^= F3(k[2], tr[5], tm[5]); // B ^= f3(C)
    k[0] ^= F1(k[1], tr[6], tm[6]); // A ^= f1(B)
    k[7] ^= F2(k[0], tr[7], tm[7]); // H ^= f2(A)
}

// Blocks in flight in the decryption loops; four measured fastest (two and three leave the table
// loads' latency partly exposed).
constexpr size_t Interleave = 4;

} // namespace

// The subkey arrays have no initializers, so without this they would hold indeterminate values
// until the first key. Inside a constructor the call resolves to this class's own Wipe.
Cast256::Cast256()
{
    Wipe();
}

// The subkeys have to be cleared here. By the time a base destructor runs, these arrays are gone
// and a virtual call would no longer reach this class's Wipe.
Cast256::~Cast256()
{
    if (Initialized()) {
        Wipe();
    }
}

// The caller must keep sizeInBits at 256 or below, because the copy into the 32-byte buffer is not
// checked here. A longer size would write past its end.
void Cast256::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    // The zero initialization is the padding: a 128-bit key fills bytes 0..15 and leaves the key
    // words E, F, G and H at zero.
    std::array<uint8_t, 32> kappa{};
    const size_t n = sizeInBits / 8;
    // With no whole byte to copy, key is not touched and may be null; memcpy does not permit a
    // null source even for a length of zero.
    if (n > 0) {
        std::memcpy(kappa.data(), key, n);
    }
    // The key words A..H of RFC 2612's key schedule.
    std::array<uint32_t, 8> k;
    for (size_t i = 0; i < 8; ++i) {
        k[i] = LoadBe32(kappa.data() + 4 * i);
    }
    // Set once and then advanced by reference through all 24 octaves, which use 192 consecutive
    // pairs. Restarting them inside the loop would give every pass the same constants and a
    // different cipher.
    uint32_t cm = 0x5A827999;
    uint32_t cr = 19;
    // One pass makes the subkeys of one quad-round: two octaves stir the key words, then four
    // rotations and four masks are read off. k is not reset, so set i depends on all the octaves
    // before it.
    for (size_t i = 0; i < 12; ++i) {
        Octave(k, cm, cr);
        Octave(k, cm, cr);
        // Rotations come from A, C, E and G, masks from H, F, D and B, so no key word serves twice
        // in a set. The reduction to 0..31 is needed by the wide kernels: AVX2 rotates by shifting
        // n left and 32 - n right, and with n = 33 both shifts would yield 0.
        RotationKeys[4 * i] = k[0] & 31;
        RotationKeys[4 * i + 1] = k[2] & 31;
        RotationKeys[4 * i + 2] = k[4] & 31;
        RotationKeys[4 * i + 3] = k[6] & 31;
        MaskingKeys[4 * i] = k[7];
        MaskingKeys[4 * i + 1] = k[5];
        MaskingKeys[4 * i + 2] = k[3];
        MaskingKeys[4 * i + 3] = k[1];
    }
    // kappa holds the key itself and k the words from which the last subkeys were read, so both
    // are overwritten before their stack space is released.
    SecureFillObject(kappa, 0xFF);
    SecureFillObject(k, 0);
}

// The single-block case of the shared round code, with N = 1. The block is held in w until the
// rounds are done, so in and out may be the same buffer.
void Cast256::EncryptOne(const uint8_t* in, uint8_t* out) const
{
    CastWords<1> w;
    LoadWords(in, w);
    EncryptWords(w, RotationKeys.data(), MaskingKeys.data());
    StoreWords(out, w);
}

// Differs from EncryptOne only in the order of the subkey sets; there is no separate decryption
// schedule to keep in step.
void Cast256::DecryptOne(const uint8_t* in, uint8_t* out) const
{
    CastWords<1> w;
    LoadWords(in, w);
    DecryptWords(w, RotationKeys.data(), MaskingKeys.data());
    StoreWords(out, w);
}

// N blocks from in to out. With a chain (CBC) each plain block is xored with the ciphertext before it,
// the first with chain, and chain takes the last ciphertext block. Every input word is read before the
// first output byte is written, so in == out works.
template <size_t N>
void Cast256::DecryptGroup(const uint8_t* in, uint8_t* out, uint8_t* chain) const
{
    CastWords<N> w;
    LoadWords(in, w);
    // Left uninitialized without a chain. That is fine as long as it is read only under the same
    // chain test that fills it.
    CastWords<N> previous;
    if (chain != nullptr) {
        // For N = 4 with ciphertexts c0..c3, previous becomes chain, c0, c1, c2. It has to be
        // saved now, since DecryptWords overwrites w in place.
        LoadBlock(chain, previous[0]);
        for (size_t j = 1; j < N; ++j) {
            previous[j] = w[j - 1];
        }
        // The last ciphertext is handed on before the rounds destroy it, but after the old chain
        // value has been read into previous[0]. Swapping those two steps would lose the value that
        // the first block needs.
        StoreBlock(chain, w[N - 1]);
    }
    DecryptWords(w, RotationKeys.data(), MaskingKeys.data());
    // CBC's final xor. It works on words rather than bytes, which gives the same result because
    // both sides were loaded in the same byte order.
    if (chain != nullptr) {
        for (size_t j = 0; j < N; ++j) {
            for (size_t k = 0; k < 4; ++k) {
                w[j][k] ^= previous[j][k];
            }
        }
    }
    StoreWords(out, w);
}

// Returns the number of blocks done from the start of the run, so the caller continues at that
// index. A null chain means independent blocks. With a chain, the callers rely on it holding the
// last ciphertext block consumed, because their scalar loops carry on from it.
size_t Cast256::DecryptWide([[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out,
                            [[maybe_unused]] size_t blocks, [[maybe_unused]] uint8_t* chain) const
{
#if defined(SEALWICK_X86)
    if (kernel == Cast256Kernel::Avx512) {
        // The kernels receive one flat pointer and find table t at word 256 * t. This check makes
        // sure the nested arrays have no padding, which would shift the later tables.
        static_assert(sizeof CastSBoxes == 4 * 256 * sizeof(uint32_t));
        return cast256_kernels::DecryptAvx512(CastSBoxes[0].data(), RotationKeys.data(), MaskingKeys.data(), in, out,
                                              blocks, chain);
    }
    if (kernel == Cast256Kernel::Avx2) {
        return cast256_kernels::DecryptAvx2(CastSBoxes[0].data(), RotationKeys.data(), MaskingKeys.data(), in, out,
                                            blocks, chain);
    }
#endif
    // Reached with the Portable kernel and in builds without SEALWICK_X86. The caller's scalar
    // loops then start at block 0 and do the whole run.
    return 0;
}

// One register's worth of words on the wide kernels.
size_t Cast256::CbcChainLanes() const
{
    // The portable kernel keeps the default of the base class, since it has no register width of
    // its own to report.
    return kernel == Cast256Kernel::Avx512 ? 16 : kernel == Cast256Kernel::Avx2 ? 8 : BlockCipher128::CbcChainLanes();
}

// The blocks are independent here, so encryption can use the wide kernels too, unlike in
// EncryptCbcBlocks.
void Cast256::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t done = 0;
#if defined(SEALWICK_X86)
    if (kernel == Cast256Kernel::Avx512) {
        done = cast256_kernels::EncryptAvx512(CastSBoxes[0].data(), RotationKeys.data(), MaskingKeys.data(), in, out,
                                              blocks);
    } else if (kernel == Cast256Kernel::Avx2) {
        done = cast256_kernels::EncryptAvx2(CastSBoxes[0].data(), RotationKeys.data(), MaskingKeys.data(), in, out,
                                            blocks);
    }
#endif
    // Takes over where the kernel stopped: if it did 32 of 35 blocks, the base class gets 3 blocks
    // starting at byte 512. With done still 0 it gets the whole run. The explicit qualification is
    // needed, as a plain call would come back to this override without end.
    BlockAlgorithm::EncryptBlocks(in + 16 * done, out + 16 * done, blocks - done);
}

// Three stages share the index i: the wide kernel, groups of four, then single blocks. With 11
// blocks on the portable kernel, groups start at 0 and 4, and blocks 8, 9 and 10 go singly.
void Cast256::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t i = DecryptWide(in, out, blocks, nullptr);
    // Written as a sum because blocks - Interleave would wrap around for fewer than four blocks
    // and let the loop run past the buffers.
    for (; i + Interleave <= blocks; i += Interleave) {
        DecryptGroup<Interleave>(in + 16 * i, out + 16 * i, nullptr);
    }
    for (; i < blocks; ++i) {
        DecryptGroup<1>(in + 16 * i, out + 16 * i, nullptr);
    }
}

// The same three stages as DecryptBlocks, but tied together by chain: each call takes the
// ciphertext the previous one left there and replaces it with its own last block. The stages must
// therefore run in ascending block order.
void Cast256::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    size_t i = DecryptWide(in, out, blocks, chain);
    for (; i + Interleave <= blocks; i += Interleave) {
        // Decrypting in place works across groups as well, because the ciphertext that the next
        // group needs is already in chain when this group writes its output.
        DecryptGroup<Interleave>(in + 16 * i, out + 16 * i, chain);
    }
    for (; i < blocks; ++i) {
        DecryptGroup<1>(in + 16 * i, out + 16 * i, chain);
    }
}

// One block at a time on every kernel: the input of block i includes the ciphertext of block i -
// 1, so there is nothing to interleave.
void Cast256::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    // x is both the chaining value and the cipher state. After EncryptWords it holds the
    // ciphertext just made, which is exactly what the next plaintext block is xored with.
    CastWords<1> x;
    LoadWords(chain, x);
    for (size_t i = 0; i < blocks; ++i) {
        CastWords<1> p;
        // The plaintext is read in full before the store below, so in and out may be the same
        // buffer.
        LoadWords(in + 16 * i, p);
        for (size_t k = 0; k < 4; ++k) {
            x[0][k] ^= p[0][k];
        }
        EncryptWords(x, RotationKeys.data(), MaskingKeys.data());
        StoreWords(out + 16 * i, x);
    }
    // chain is written once, after the loop, and holds the old value until then. With no blocks it
    // simply gets back the bytes it had.
    StoreWords(chain, x);
}

void Cast256::Wipe() noexcept
{
    // Leaves every rotation at 0xFFFFFFFF, outside the 0..31 that ExpandKey guarantees, so the
    // object must be given a key again before it processes blocks.
    SecureFillObject(RotationKeys, 0xFF);
    SecureFillObject(MaskingKeys, 0xFF);
    // Qualified so that the base version runs; an unqualified call would recurse into this
    // function.
    BlockCipher128::Wipe();
}

bool Cast256::RunSelfTest()
{
    // The keys of RFC 2612, Appendix A. The RFC encrypts only zero blocks, which cannot show a byte-order
    // slip on input; these plaintexts end in four bytes of their own, and their ciphertexts were computed
    // with Crypto++ (CAST256) and confirmed with Botan (CAST-256).
    static constexpr std::array<uint8_t, 16> Key128 = {
        0x23, 0x42, 0xBB, 0x9E, 0xFA, 0x38, 0x54, 0x2C, 0x0A, 0xF7, 0x56, 0x47, 0xF2, 0x9F, 0x61, 0x5D,
    };
    static constexpr std::array<uint8_t, 24> Key192 = {
        0x23, 0x42, 0xBB, 0x9E, 0xFA, 0x38, 0x54, 0x2C, 0xBE, 0xD0, 0xAC, 0x83,
        0x94, 0x0A, 0xC2, 0x98, 0xBA, 0xC7, 0x7A, 0x77, 0x17, 0x94, 0x28, 0x63,
    };
    static constexpr std::array<uint8_t, 32> Key256 = {
        0x23, 0x42, 0xBB, 0x9E, 0xFA, 0x38, 0x54, 0x2C, 0xBE, 0xD0, 0xAC, 0x83, 0x94, 0x0A, 0xC2, 0x98,
        0x8D, 0x7C, 0x47, 0xCE, 0x26, 0x49, 0x08, 0x46, 0x1C, 0xC1, 0xB5, 0x13, 0x7A, 0xE6, 0xB6, 0x04,
    };
    // The last word loads as 0x01234567. Read in the wrong byte order it would be 0x67452301 and
    // the ciphertext would not match, whereas an all-zero block loads the same either way.
    static constexpr std::array<uint8_t, 16> Plain128 = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67,
    };
    static constexpr std::array<uint8_t, 16> Plain192 = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x89, 0xAB, 0xCD, 0xEF,
    };
    static constexpr std::array<uint8_t, 16> Plain256 = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xDC, 0xBA, 0x98,
    };
    static constexpr std::array<uint8_t, 16> Cipher128 = {
        0x52, 0xD9, 0xE2, 0x5F, 0xCE, 0xDF, 0xCB, 0x07, 0xEE, 0x25, 0xEF, 0x17, 0x86, 0x3F, 0x1F, 0xBF,
    };
    static constexpr std::array<uint8_t, 16> Cipher192 = {
        0xF2, 0x7F, 0xE7, 0xB6, 0x9C, 0xC6, 0x5B, 0xD6, 0x87, 0xFB, 0x24, 0x45, 0xC0, 0x2F, 0x13, 0x47,
    };
    static constexpr std::array<uint8_t, 16> Cipher256 = {
        0x33, 0x39, 0xEF, 0x3A, 0x0E, 0x8B, 0xEA, 0x88, 0x89, 0x59, 0x6D, 0x70, 0xA3, 0xBF, 0x8D, 0x90,
    };
    // Each entry is key, plaintext, ciphertext. The two shorter keys also cover the zero padding
    // in ExpandKey: Key128 leaves four of the eight key words zero, Key192 leaves two, and Key256
    // leaves none.
    return RunBlockSelfTest<Cast256>(
        {{Key128, Plain128, Cipher128}, {Key192, Plain192, Cipher192}, {Key256, Plain256, Cipher256}});
}

} // namespace sealwick
